// SPDX-License-Identifier: GPL-2.0-or-later
#include "procedures/expander_list.h"

#include <algorithm>

#include "common/text_format.h"
#include "packages/device_catalogue.h"
#include "packages/identity_block.h"

namespace isp {
namespace {

// Positions in the identify answer (from 0).
constexpr std::size_t kVersionMarkAt = 0;   // "V"
constexpr std::size_t kVersionDot = 2;    // "."
constexpr std::size_t kTypeHigh = 5;
constexpr std::size_t kTypeLow = 6;
constexpr std::size_t kDataA = 7;
constexpr std::size_t kDataB = 8;
constexpr std::size_t kNotDataA = 9;
constexpr std::size_t kNotDataB = 10;

// Versions compare over this many characters: "1.02.003 2018-07-01 ".
constexpr std::size_t kComparedLength = 19;
constexpr std::size_t kShortFormCut = 15;
constexpr std::size_t kMinorEnd = 4;  // "1.02" ends here in the short form
constexpr std::string_view kPatchZero = ".000";

// The dialog: a list of four lines at its smallest, one more line of 16
// pixels each up to 32 lines; beyond that the list scrolls.
constexpr int kDialogWidth = 950;  // client 944 plus the frame
constexpr int kDialogHeight = 136;
constexpr int kListHeight = 68;
constexpr int kLineHeight = 16;
constexpr std::size_t kLinesWithoutGrowth = 4;
constexpr std::size_t kMostLinesShown = 32;

bool IsExpanderType(uint16_t value) { return value >= kFirstExpanderType && value <= kLastExpanderType; }

std::string AddressPart(uint16_t address) { return "0x" + HexText(address, 4) + " ("; }

}  // namespace

std::optional<IdentifyAnswer> NormalizedIdentifyAnswer(std::span<const uint8_t> answer) {
  if (answer.size() != kIdentifyAnswerSize) return std::nullopt;
  if (answer[kVersionMarkAt] != 'V' || answer[kVersionDot] != '.') return std::nullopt;
  if ((answer[kDataA] ^ answer[kNotDataA]) != 0xFF || (answer[kDataB] ^ answer[kNotDataB]) != 0xFF) {
    return std::nullopt;
  }
  IdentifyAnswer normalized{};
  std::copy(answer.begin(), answer.end(), normalized.begin());
  normalized[kDataA] = 0;
  normalized[kDataB] = 0;
  normalized[kNotDataA] = 0xFF;
  normalized[kNotDataB] = 0xFF;
  return normalized;
}

uint16_t IdentifyAnswerType(const IdentifyAnswer& answer) {
  return static_cast<uint16_t>(answer[kTypeHigh] << 8 | answer[kTypeLow]);
}

bool IdentifyTally::Add(std::span<const uint8_t> answer) {
  // Once three have agreed, later answers are ignored, so Result keeps the agreed one.
  if (Agreed()) return true;
  const std::optional<IdentifyAnswer> normalized = NormalizedIdentifyAnswer(answer);
  if (!normalized) {
    same_ = 0;
    return false;
  }
  // A different answer is the first of a new run: A, A, B, B, B counts 1, 2, 1, 2, 3. The very
  // first answer differs from the empty previous_ and counts 1 too.
  if (normalized != previous_) same_ = 0;
  previous_ = normalized;
  ++same_;
  return Agreed();
}

std::optional<IdentifyAnswer> IdentifyTally::Result() const {
  if (!Agreed()) return std::nullopt;
  return previous_;
}

bool TakeIdentityAnswer(std::span<const uint8_t> answer, ExpanderRecord& record) {
  if (answer.size() != kIdentityBlockSize + 1) return false;
  std::array<uint8_t, kIdentityBlockSize> block{};
  std::copy_n(answer.begin(), kIdentityBlockSize, block.begin());
  const IdentityResult parsed = ParseIdentityBlock(block);
  record.versionRecord = parsed.record;
  record.language = parsed.language;
  return true;
}

std::string ComparableVersion(std::string_view text) {
  std::string version(text.substr(0, std::min(text.size(), kComparedLength)));
  // The short form has a space right after "1.02". Cut to 15 characters, "1.02 2018-05-14" becomes
  // "1.02.000 2018-05-14", exactly 19; without the cut, text after the date would push it past the
  // compared length.
  if (version.size() > kMinorEnd && version[kMinorEnd] == ' ') {
    version.resize(std::min(version.size(), kShortFormCut));
    version.insert(kMinorEnd, kPatchZero);
  }
  return version;
}

bool DeviceNewerThanPackage(std::string_view versionRecord, std::string_view label,
                            const std::vector<std::string>& packageLines) {
  // Leaves out the record's first two characters. A record with no more than those gives an empty
  // text, which is never greater, so it does not count as newer.
  const std::string device = ComparableVersion(versionRecord.size() > 2 ? versionRecord.substr(2) : "");
  // The " v" closes the label, so a line whose longer label merely begins with this one does not
  // match.
  const std::string prefix = std::string(label) + " v";
  for (const std::string& line : packageLines) {
    if (!line.starts_with(prefix)) continue;
    const std::string package = ComparableVersion(std::string_view(line).substr(prefix.size()));
    // One older package line is enough. 1.02.003 beats 1.02.000 before the dates are reached; with
    // equal numbers the later date wins.
    if (device > package) return true;
  }
  return false;
}

std::vector<ExpanderChoiceLine> BuildExpanderList(const std::vector<ExpanderRecord>& table,
                                                  const std::vector<std::string>& packageLines) {
  // Every name is padded to the longest one, so all versions line up.
  std::size_t nameWidth = 0;
  for (std::size_t a = 0; a < table.size(); ++a) {
    if (!IsExpanderType(table[a].typeOrState)) continue;
    const auto address = static_cast<uint16_t>(a);
    const std::size_t length =
        AddressPart(address).size() + CatalogueLookup(table[a].typeOrState).label.size();
    nameWidth = std::max(nameWidth, length);
  }

  std::vector<ExpanderChoiceLine> lines;
  for (std::size_t a = 0; a < table.size(); ++a) {
    const ExpanderRecord& record = table[a];
    if (record.typeOrState == kExpanderNoAnswer) continue;
    const auto address = static_cast<uint16_t>(a);
    std::string text = AddressPart(address);
    bool selectable = true;
    std::string_view label;
    if (IsExpanderType(record.typeOrState)) {
      label = CatalogueLookup(record.typeOrState).label;
      text.append(label);
      text.resize(std::max(text.size(), nameWidth), ' ');
      text.append("): ");
    }
    if (record.typeOrState == kExpanderConflict) {
      text.append(kConflictText);
      selectable = false;
    } else if (!IsExpanderType(record.typeOrState)) {
      text.append(kUnknownTypeText);
      text.append(std::to_string(record.typeOrState));
      text.append(")");
      selectable = false;
    }
    if (selectable) {
      if (RecordKindOf(record.versionRecord) == RecordKind::Block) {
        text.append(" v");
        text.append(record.versionRecord.substr(2));
      } else {
        text.append(" ???");
      }
    }
    // Saved before the version check: a device newer than its package starts unticked but can
    // still be chosen, unlike a conflict or an unknown type.
    const bool enabled = selectable;
    if (selectable && DeviceNewerThanPackage(record.versionRecord, label, packageLines)) {
      selectable = false;
    }
    lines.push_back({std::move(text), address, selectable, enabled});
  }
  return lines;
}

ExpanderDialogGeometry ExpanderDialogPlacement(std::size_t lineCount, int workWidth, int workHeight) {
  ExpanderDialogGeometry g;
  g.width = kDialogWidth;
  g.height = kDialogHeight;
  g.listHeight = kListHeight;
  const std::size_t shown = std::min(lineCount, kMostLinesShown);
  // The test also keeps the unsigned subtraction from wrapping. Ten lines add 6 * 16 = 96 to both
  // heights, giving 232 and 164; from 32 lines on they stay at 584 and 516.
  if (shown > kLinesWithoutGrowth) {
    const int growth = static_cast<int>(shown - kLinesWithoutGrowth) * kLineHeight;
    g.height += growth;
    g.listHeight += growth;
  }
  // Stops at 0 when the work area is smaller than the dialog. On 1920 by 1040, ten lines give left
  // 485 and top 269.
  g.left = std::max(0, (workWidth - g.width) / 2);
  g.top = std::max(0, (workHeight - g.height) / 3);
  return g;
}

}  // namespace isp
