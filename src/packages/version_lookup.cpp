// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/version_lookup.h"

#include <algorithm>

#include "common/text_format.h"
#include "packages/identity_block.h"

namespace isp {
namespace {

constexpr uint16_t kClockBit = 0x8000;

// "X.YZ 24MHz" or "X.YZ 12MHz".
std::string TableVersionText(uint16_t word) {
  std::string text;
  text += DigitOrQuery(static_cast<uint16_t>(word >> 8));
  text += '.';
  text += DigitOrQuery(static_cast<uint16_t>(word >> 4));
  text += DigitOrQuery(word);
  text += (word & kClockBit) != 0 ? " 24MHz" : " 12MHz";
  return text;
}

}  // namespace

uint16_t VersionWordOf(uint16_t fingerprint, std::span<const FingerprintRow> table) {
  const auto row = std::lower_bound(
      table.begin(), table.end(), fingerprint,
      [](const FingerprintRow& r, uint16_t f) { return r.fingerprint < f; });
  return row != table.end() && row->fingerprint == fingerprint ? row->versionWord
                                                               : kMissingWord;
}

VersionLookupResult LookupVersion(std::span<const uint8_t> block, uint16_t fingerprint,
                                  std::span<const FingerprintRow> table) {
  VersionLookupResult result;
  if (!block.empty()) {
    // A block was given, so the device type becomes 0 even if the block proves invalid; an empty
    // block leaves it unset.
    result.deviceType = 0;
    if (block.size() == kIdentityBlockSize) {
      IdentityResult parsed = ParseIdentityBlock(block.first<kIdentityBlockSize>());
      if (RecordKindOf(parsed.record) == RecordKind::Block) {
        result.record = std::move(parsed.record);
        result.deviceType = parsed.deviceType;
        result.language = parsed.language;
        return result;
      }
    }
  }

  const uint16_t word = VersionWordOf(fingerprint, table);
  // Both reserved words also have kClockBit set, so they must be caught before the word is
  // decoded; clockVariant then keeps its default of 1.
  if (word == kMissingWord) {
    result.record = MakeRecord(0, RecordKind::Unknown, "unknown");
  } else if (word == kPrototypeWord) {
    result.record = MakeRecord(0, RecordKind::Prototype, "prototype");
  } else {
    result.record = MakeRecord(0, RecordKind::Table, TableVersionText(word));
    result.clockVariant = (word & kClockBit) != 0 ? 1 : 0;
  }
  return result;
}

}  // namespace isp
