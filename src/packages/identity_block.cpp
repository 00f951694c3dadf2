// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/identity_block.h"

#include <algorithm>

#include "common/calendar_date.h"
#include "common/modular.h"
#include "packages/language_table.h"

namespace isp {
namespace {

using IdentityBytes = std::array<uint8_t, kIdentityBlockSize>;

// Where a block keeps its device type. The one-byte form cannot hold codes above 255, such as 262.
enum class TypeField : uint8_t {
  None,  // the kind names no device type
  Byte,  // offset 1
  Word,  // offsets 2 and 3, high byte first
};

enum class LanguageSource : uint8_t {
  None,  // never stated, never recognised
  Text,  // recognised from the record text
  Byte,  // the byte at languageOffset; 255 falls back to the record text
};

// Patterns: 'D' stands for a digit, every other character for itself.
struct BlockLayout {
  uint8_t kind = 0;
  std::size_t fieldOffset = 0;
  // Differs from recordShape only in punctuation; the digits and their order are the same, so
  // either text can be turned into the other.
  std::string_view fieldPattern;  // version and date as the block holds them
  std::string_view recordShape;   // the same digits as the record shows them
  std::string_view versionShape;  // the version part of recordShape
  bool hasDate = false;
  // Offset 0 can mean "none" because that byte holds the kind in every layout.
  std::size_t descriptionOffset = 0;  // 0: no description
  bool zeroEndsDescription = false;   // a 0 in the last description byte reads as a space
  std::size_t sumFirst = 0;           // the checksum adds offsets sumFirst..sumLast
  std::size_t sumLast = 0;
  // Needed when the language byte lies outside the summed range, as in kind 4, where it sits at
  // offset 50 and the range ends at 17. Kinds 5 and 6 keep it at offset 1, inside their range, so
  // setting this there would add it twice.
  bool sumCoversLanguage = false;     // ... and the language byte
  std::size_t checksumOffset = 0;
  TypeField typeField = TypeField::None;
  LanguageSource language = LanguageSource::None;
  std::size_t languageOffset = 0;
};

constexpr std::string_view kShortVersion = "D.DD";
constexpr std::string_view kLongVersion = "D.DD.DDD";
constexpr std::string_view kDateShape = "DDDD-DD-DD";
constexpr std::string_view kVersionDate = "D.DD DDDD-DD-DD";
constexpr std::string_view kVersionDateSpace = "D.DD DDDD-DD-DD ";

// Ordered by kind, which serves as the index. The fields of a row follow each other without
// overlap: in kind 5 the kind is at 0, language at 1, type at 2 and 3, version and date at 4 to
// 19, description at 20 to 51 and the checksum at 52. No kind includes its description in the sum.
constexpr std::array<BlockLayout, 6> kLayouts = {{
    {.kind = 1, .fieldOffset = 1, .fieldPattern = kShortVersion, .recordShape = kShortVersion,
     .versionShape = kShortVersion,
     .sumFirst = 1, .sumLast = 4, .checksumOffset = 5},
    {.kind = 2, .fieldOffset = 1, .fieldPattern = kVersionDate, .recordShape = kVersionDate,
     .versionShape = kShortVersion, .hasDate = true,
     .sumFirst = 1, .sumLast = 15, .checksumOffset = 16},
    {.kind = 3, .fieldOffset = 2, .fieldPattern = kVersionDateSpace,
     .recordShape = kVersionDateSpace, .versionShape = kShortVersion, .hasDate = true,
     .descriptionOffset = 18, .zeroEndsDescription = true,
     .sumFirst = 1, .sumLast = 17, .checksumOffset = 50,
     .typeField = TypeField::Byte, .language = LanguageSource::Text},
    {.kind = 4, .fieldOffset = 2, .fieldPattern = kVersionDateSpace,
     .recordShape = kVersionDateSpace, .versionShape = kShortVersion, .hasDate = true,
     .descriptionOffset = 18, .zeroEndsDescription = true,
     .sumFirst = 1, .sumLast = 17, .sumCoversLanguage = true, .checksumOffset = 51,
     .typeField = TypeField::Byte, .language = LanguageSource::Byte, .languageOffset = 50},
    {.kind = 5, .fieldOffset = 4, .fieldPattern = kVersionDateSpace,
     .recordShape = kVersionDateSpace, .versionShape = kShortVersion, .hasDate = true,
     .descriptionOffset = 20, .zeroEndsDescription = true,
     .sumFirst = 0, .sumLast = 19, .checksumOffset = 52,
     .typeField = TypeField::Word, .language = LanguageSource::Byte, .languageOffset = 1},
    {.kind = 6, .fieldOffset = 4, .fieldPattern = "DDDDDDDDDDDDDD",
     .recordShape = "D.DD.DDD DDDD-DD-DD ", .versionShape = kLongVersion, .hasDate = true,
     .descriptionOffset = 18,
     .sumFirst = 0, .sumLast = 17, .checksumOffset = 50,
     .typeField = TypeField::Word, .language = LanguageSource::Byte, .languageOffset = 1},
}};

constexpr std::size_t CountDigits(std::string_view pattern) {
  return static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), 'D'));
}

// The record shape is the version, the date and the space before the description.
constexpr bool ShapeAgrees(const BlockLayout& l) {
  // For kind 6 this is 8 for the version, 1 + 10 for a space and the date, and 1 for the space
  // before the description: 20, the length of its record shape.
  const std::size_t expected = l.versionShape.size() + (l.hasDate ? 1 + kDateShape.size() : 0) +
                               (l.descriptionOffset != 0 ? 1 : 0);
  return l.recordShape.size() == expected && l.recordShape.starts_with(l.versionShape);
}

// Bounds every offset the parser and builder use, so they can index a block without checks of
// their own. Equal digit counts make sure that moving digits between the two shapes neither loses
// one nor leaves a 'D' standing.
constexpr bool LayoutFits(const BlockLayout& l) {
  const std::size_t descriptionEnd =
      l.descriptionOffset == 0 ? 0 : l.descriptionOffset + kIdentityDescriptionSize;
  return l.fieldOffset + l.fieldPattern.size() <= kIdentityBlockSize &&
         descriptionEnd <= kIdentityBlockSize && l.sumLast < kIdentityBlockSize &&
         l.checksumOffset < kIdentityBlockSize && l.languageOffset < kIdentityBlockSize &&
         CountDigits(l.fieldPattern) == CountDigits(l.recordShape) && ShapeAgrees(l);
}

constexpr bool LayoutsSound() {
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    // The kind must equal position + 1, because LayoutOf indexes the table with kind - 1.
    if (kLayouts[i].kind != i + 1 || !LayoutFits(kLayouts[i])) return false;
  }
  return true;
}
static_assert(LayoutsSound(), "every identity layout must fit its block and its record shape");

// Null for 0 and for kinds above 6; both callers test for it before using the layout.
const BlockLayout* LayoutOf(uint8_t kind) {
  return kind >= 1 && kind <= kLayouts.size() ? &kLayouts[kind - 1] : nullptr;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The whole text must match, so a longer or shorter one fails even when its beginning fits.
bool MatchesPattern(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (pattern[i] == 'D' ? !IsDigit(c) : c != static_cast<uint8_t>(pattern[i])) return false;
  }
  return true;
}

// The characters of `text` that stand where `pattern` has a digit.
std::string DigitsOf(std::string_view text, std::string_view pattern) {
  std::string digits;
  // Stops at the shorter of the two, so a text without the shape's trailing space still gives up
  // all its digits.
  for (std::size_t i = 0; i < pattern.size() && i < text.size(); ++i) {
    if (pattern[i] == 'D') digits.push_back(text[i]);
  }
  return digits;
}

// `shape` with its digit places filled from `digits` in order.
std::string Render(std::string_view shape, std::string_view digits) {
  // For kind 6 the digits "12034520240115" become "1.20.345 2024-01-15 ".
  std::string text(shape);
  std::size_t next = 0;
  for (char& c : text) {
    if (c == 'D' && next < digits.size()) c = digits[next++];
  }
  return text;
}

std::string_view TextAt(const IdentityBytes& block, std::size_t offset, std::size_t size) {
  return {reinterpret_cast<const char*>(block.data()) + offset, size};
}

bool AllPrintable(std::string_view text) {
  // The cast matters where char is signed: bytes from 128 up would be negative there and be
  // refused, while here they pass. Only the control codes 0 to 31 fail.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<uint8_t>(c) >= 32; });
}

uint8_t Checksum(const IdentityBytes& block, const BlockLayout& layout) {
  uint8_t sum = 0;
  for (std::size_t i = layout.sumFirst; i <= layout.sumLast; ++i) WrapAdd(sum, block[i]);
  if (layout.sumCoversLanguage) WrapAdd(sum, block[layout.languageOffset]);
  return sum;
}

uint16_t DeviceTypeOf(const IdentityBytes& block, TypeField field) {
  switch (field) {
    case TypeField::Byte: return block[1];
    case TypeField::Word: return static_cast<uint16_t>(block[2] << 8 | block[3]);
    case TypeField::None: break;
  }
  return 0;
}

void StoreDeviceType(IdentityBytes& block, TypeField field, uint16_t code) {
  switch (field) {
    case TypeField::Byte: block[1] = static_cast<uint8_t>(code); break;
    case TypeField::Word:
      block[2] = static_cast<uint8_t>(code >> 8);
      block[3] = static_cast<uint8_t>(code);
      break;
    case TypeField::None: break;
  }
}

uint8_t LanguageOf(const IdentityBytes& block, const BlockLayout& layout, std::string_view text) {
  uint8_t code = kLanguageNotStated;
  if (layout.language == LanguageSource::None) return code;
  if (layout.language == LanguageSource::Byte) code = block[layout.languageOffset];
  if (code == kLanguageNotStated) RecognizeLanguage(text, code);
  return code;
}

IdentityResult UnknownResult() {
  return {MakeRecord(0, RecordKind::Unknown, "unknown"), 0, kLanguageNotStated};
}

// Returns the first objection in a fixed order, or an empty string when the fields fit the layout.
// Fields the kind cannot store are refused instead of being dropped silently, so the operator
// learns that a value would be lost.
std::string FieldError(const IdentityFields& f, const BlockLayout& layout) {
  const std::string kindName = "kind " + std::to_string(layout.kind);
  if (layout.typeField == TypeField::None && f.deviceType != 0) {
    return kindName + " states no device type";
  }
  if (layout.typeField == TypeField::Byte && f.deviceType > 0xFF) {
    return kindName + " holds device types 0 to 255 only";
  }
  if (layout.language != LanguageSource::Byte && f.language != kLanguageNotStated) {
    return kindName + " states no language";
  }
  if (!MatchesPattern(f.version, layout.versionShape)) {
    return layout.versionShape == kLongVersion ? "version must be of the form N.NN.NNN"
                                               : "version must be of the form N.NN";
  }
  if (!layout.hasDate && !f.date.empty()) return kindName + " states no date";
  if (layout.hasDate && !MatchesPattern(f.date, kDateShape)) {
    return "date must be of the form YYYY-MM-DD";
  }
  // Runs after the shape check, so the calendar test receives ten characters of the form
  // DDDD-DD-DD. A date such as 2024-02-30 has the right shape and is refused here.
  if (layout.hasDate && !IsCalendarDate(f.date)) return "date " + f.date + " is not a calendar date";
  if (layout.descriptionOffset == 0 && !f.description.empty()) {
    return kindName + " states no description";
  }
  if (f.description.size() > kIdentityDescriptionSize) return "description is longer than 32 bytes";
  if (!AllPrintable(f.description)) return "description holds a non-printable byte";
  return {};
}

}  // namespace

// The result may contain zero bytes, for instance when the type is 0, so it must be handled by its
// length and not as a C string.
std::string MakeRecord(uint8_t typeLowByte, RecordKind kind, std::string_view text) {
  std::string record;
  record.reserve(2 + text.size());
  record.push_back(static_cast<char>(typeLowByte));
  record.push_back(static_cast<char>(kind));
  record.append(text);
  return record;
}

RecordKind RecordKindOf(std::string_view record) {
  if (record.size() < 2) return RecordKind::Unknown;
  const auto kind = static_cast<uint8_t>(record[1]);
  // The range test comes before the cast, so a stray byte becomes Unknown instead of an enumerator
  // that does not exist.
  return kind <= static_cast<uint8_t>(RecordKind::Block) ? static_cast<RecordKind>(kind)
                                                         : RecordKind::Unknown;
}

IdentityResult ParseIdentityBlock(std::span<const uint8_t, kIdentityBlockSize> source) {
  const BlockLayout* layout = LayoutOf(source[0]);
  if (layout == nullptr) return UnknownResult();

  IdentityBytes block;
  std::copy(source.begin(), source.end(), block.begin());
  const bool hasDescription = layout->descriptionOffset != 0;
  const std::size_t lastDescriptionByte = layout->descriptionOffset + kIdentityDescriptionSize - 1;
  if (hasDescription && layout->zeroEndsDescription && block[lastDescriptionByte] == 0) {
    block[lastDescriptionByte] = ' ';
  }

  const std::string_view field =
      TextAt(block, layout->fieldOffset, layout->fieldPattern.size());
  const std::string_view description =
      hasDescription ? TextAt(block, layout->descriptionOffset, kIdentityDescriptionSize)
                     : std::string_view{};
  if (!MatchesPattern(field, layout->fieldPattern) || !AllPrintable(description)) {
    return UnknownResult();
  }
  if (Checksum(block, *layout) != block[layout->checksumOffset]) return UnknownResult();

  std::string text = Render(layout->recordShape, DigitsOf(field, layout->fieldPattern));
  text.append(description);

  IdentityResult result;
  result.deviceType = DeviceTypeOf(block, layout->typeField);
  result.language = LanguageOf(block, *layout, text);
  result.record =
      MakeRecord(static_cast<uint8_t>(result.deviceType & 0xFF), RecordKind::Block, text);
  return result;
}

std::string VersionText(std::string_view record) {
  std::string text;
  // Records shorter than two bytes count as Unknown, so the substr calls at offset 2 cannot throw.
  switch (RecordKindOf(record)) {
    case RecordKind::Table:
      text = "v";
      text.append(record.substr(2, 4));  // the version without the clock note
      break;
    case RecordKind::Block:
      text = "v";
      text.append(record.substr(2));
      break;
    case RecordKind::Prototype:
    case RecordKind::Unknown:
      text = "???";
      break;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return " " + text;
}

IdentityBuild BuildIdentityBlock(const IdentityFields& fields) {
  IdentityBuild out;
  const BlockLayout* layout = LayoutOf(fields.kind);
  if (layout == nullptr) {
    out.error = "identity block kind must be 1 to 6";
    return out;
  }
  out.error = FieldError(fields, *layout);
  if (!out.ok()) return out;

  IdentityBytes& block = out.block;
  block[0] = layout->kind;
  StoreDeviceType(block, layout->typeField, fields.deviceType);
  if (layout->language == LanguageSource::Byte) block[layout->languageOffset] = fields.language;

  std::string shown = fields.version;
  if (layout->hasDate) shown += " " + fields.date;
  const std::string field =
      Render(layout->fieldPattern, DigitsOf(shown, layout->recordShape));
  std::copy(field.begin(), field.end(), block.begin() + layout->fieldOffset);

  if (layout->descriptionOffset != 0) {
    std::string description = fields.description;
    description.resize(kIdentityDescriptionSize, ' ');
    std::copy(description.begin(), description.end(), block.begin() + layout->descriptionOffset);
  }
  block[layout->checksumOffset] = Checksum(block, *layout);
  return out;
}

}  // namespace isp
