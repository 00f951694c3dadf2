// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/identity_block.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/identity_record.h"

namespace isp {
namespace {

using IdentityBlock = std::array<uint8_t, 64>;
using test::Record;

// Blocks are laid out here byte by byte, independently of the builder.
void Put(IdentityBlock& b, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) b[offset + i] = static_cast<uint8_t>(text[i]);
}

uint8_t Sum(const IdentityBlock& b, std::size_t first, std::size_t last) {
  unsigned sum = 0;
  for (std::size_t i = first; i <= last; ++i) sum += b[i];
  return static_cast<uint8_t>(sum);
}

std::string Pad32(std::string_view text) {
  std::string padded(text);
  padded.resize(32, ' ');
  return padded;
}

IdentityBlock Kind1(std::string_view version) {
  IdentityBlock b{};
  b[0] = 1;
  Put(b, 1, version);
  b[5] = Sum(b, 1, 4);
  return b;
}

IdentityBlock Kind2(std::string_view versionDate) {
  IdentityBlock b{};
  b[0] = 2;
  Put(b, 1, versionDate);
  b[16] = Sum(b, 1, 15);
  return b;
}

IdentityBlock Kind3(uint8_t code, std::string_view description,
            std::string_view field = "1.23 2015-06-01 ") {
  IdentityBlock b{};
  b[0] = 3;
  b[1] = code;
  Put(b, 2, field);
  Put(b, 18, Pad32(description));
  b[50] = Sum(b, 1, 17);
  return b;
}

IdentityBlock Kind4(uint8_t code, uint8_t language, std::string_view description) {
  IdentityBlock b{};
  b[0] = 4;
  b[1] = code;
  Put(b, 2, "2.05 2016-11-30 ");
  Put(b, 18, Pad32(description));
  b[50] = language;
  b[51] = static_cast<uint8_t>(Sum(b, 1, 17) + language);
  return b;
}

IdentityBlock Kind5(uint8_t language, uint16_t code, std::string_view description) {
  IdentityBlock b{};
  b[0] = 5;
  b[1] = language;
  b[2] = static_cast<uint8_t>(code >> 8);
  b[3] = static_cast<uint8_t>(code);
  Put(b, 4, "3.10 2018-02-14 ");
  Put(b, 20, Pad32(description));
  b[52] = Sum(b, 0, 19);
  return b;
}

IdentityBlock Kind6(uint8_t language, uint16_t code, std::string_view description,
            std::string_view digits = "10402120170918") {
  IdentityBlock b{};
  b[0] = 6;
  b[1] = language;
  b[2] = static_cast<uint8_t>(code >> 8);
  b[3] = static_cast<uint8_t>(code);
  Put(b, 4, digits);
  Put(b, 18, Pad32(description));
  b[50] = Sum(b, 0, 17);
  return b;
}

const std::string kUnknownRecord = Record(0, 1, "unknown");

struct IdentityCase {
  std::string name;
  IdentityBlock block;
  IdentityFields fields;  // what the builder needs to lay out the same block
  std::string record;
  uint16_t deviceType;
  uint8_t language;
};

// 32 bytes, one of them above 127: printable means 32 or more.
const std::string kLong32 = "Keypad \xE9" "dition, 32 bytes long...";

std::vector<IdentityCase> ValidCases() {
  // The record's first byte holds just the low half of the device type: 262 gives 0x06 there while
  // deviceType keeps 262. When the block states no language, or 255, a name in the description
  // supplies it, so "Dutch" gives 9; a stated 4 stands although the text says ENGLISH.
  return {
      {"kind1", Kind1("1.23"), {1, 0, 255, "1.23", "", ""}, Record(0, 3, "1.23"), 0, 255},
      {"kind2", Kind2("4.56 2015-06-01"), {2, 0, 255, "4.56", "2015-06-01", ""},
       Record(0, 3, "4.56 2015-06-01"), 0, 255},
      {"kind3_language_from_text", Kind3(53, "Panel firmware polish"),
       {3, 53, 255, "1.23", "2015-06-01", "Panel firmware polish"},
       Record(53, 3, "1.23 2015-06-01 " + Pad32("Panel firmware polish")), 53, 0},
      {"kind3_no_language", Kind3(200, "Expander"), {3, 200, 255, "1.23", "2015-06-01", "Expander"},
       Record(200, 3, "1.23 2015-06-01 " + Pad32("Expander")), 200, 255},
      {"kind4_stated_language_wins", Kind4(27, 4, "ENGLISH build"),
       {4, 27, 4, "2.05", "2016-11-30", "ENGLISH build"},
       Record(27, 3, "2.05 2016-11-30 " + Pad32("ENGLISH build")), 27, 4},
      {"kind4_unstated_language_from_text", Kind4(27, 255, "ENGLISH"),
       {4, 27, 255, "2.05", "2016-11-30", "ENGLISH"},
       Record(27, 3, "2.05 2016-11-30 " + Pad32("ENGLISH")), 27, 1},
      {"kind5_16bit_code", Kind5(16, 262, "Module"), {5, 262, 16, "3.10", "2018-02-14", "Module"},
       Record(0x06, 3, "3.10 2018-02-14 " + Pad32("Module")), 262, 16},
      {"kind5_unstated_language_from_text", Kind5(255, 0x1234, "Dutch"),
       {5, 0x1234, 255, "3.10", "2018-02-14", "Dutch"},
       Record(0x34, 3, "3.10 2018-02-14 " + Pad32("Dutch")), 0x1234, 9},
      {"kind5_full_description_high_bytes", Kind5(0, 19, kLong32),
       {5, 19, 0, "3.10", "2018-02-14", kLong32}, Record(19, 3, "3.10 2018-02-14 " + kLong32), 19,
       0},
      {"kind6_long_version", Kind6(1, 199, "Expander firmware"),
       {6, 199, 1, "1.04.021", "2017-09-18", "Expander firmware"},
       Record(199, 3, "1.04.021 2017-09-18 " + Pad32("Expander firmware")), 199, 1},
      {"kind6_unstated_language_from_text", Kind6(255, 0x0301, "french"),
       {6, 0x0301, 255, "1.04.021", "2017-09-18", "french"},
       Record(0x01, 3, "1.04.021 2017-09-18 " + Pad32("french")), 0x0301, 15},
  };
}

TEST(ParseIdentityBlock, ValidBlocksOfEveryKind) {
  for (const auto& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    const IdentityResult r = ParseIdentityBlock(c.block);
    EXPECT_EQ(r.record, c.record);
    EXPECT_EQ(r.deviceType, c.deviceType);
    EXPECT_EQ(r.language, c.language);
  }
}

TEST(ParseIdentityBlock, UnusedBytesAreIgnored) {
  IdentityBlock b = Kind1("7.89");
  for (std::size_t i = 6; i < b.size(); ++i) b[i] = 0xEE;
  EXPECT_EQ(ParseIdentityBlock(b).record, Record(0, 3, "7.89"));

  IdentityBlock k5 = Kind5(1, 300, "x");
  for (std::size_t i = 53; i < k5.size(); ++i) k5[i] = 0x01;
  EXPECT_EQ(ParseIdentityBlock(k5).deviceType, 300);
}

struct RejectCase {
  std::string name;
  IdentityBlock block;
};

IdentityBlock WithByte(IdentityBlock b, std::size_t offset, uint8_t value) {
  b[offset] = value;
  return b;
}

std::vector<RejectCase> RejectCases() {
  IdentityBlock kind4NoLanguageInSum = Kind4(27, 4, "x");
  kind4NoLanguageInSum[51] = Sum(kind4NoLanguageInSum, 1, 17);
  IdentityBlock kind1SumWithKind = Kind1("1.23");
  kind1SumWithKind[5] = Sum(kind1SumWithKind, 0, 4);
  IdentityBlock kind5SumWithoutKind = Kind5(1, 5, "x");
  kind5SumWithoutKind[52] = Sum(kind5SumWithoutKind, 1, 19);
  IdentityBlock kind6SumWithoutKind = Kind6(1, 5, "x");
  kind6SumWithoutKind[50] = Sum(kind6SumWithoutKind, 1, 17);
  IdentityBlock kind3ZeroInside = Kind3(53, "abc");
  kind3ZeroInside[30] = 0;

  return {
      {"kind0", WithByte(Kind5(1, 5, "x"), 0, 0)},
      {"kind7", WithByte(Kind5(1, 5, "x"), 0, 7)},
      {"kind255", WithByte(Kind5(1, 5, "x"), 0, 255)},
      {"kind3_digit_replaced_by_letter", Kind3(53, "POLISH", "1.A3 2015-06-01 ")},
      {"kind3_point_missing", Kind3(53, "x", "1,23 2015-06-01 ")},
      {"kind3_space_after_date_missing", Kind3(53, "x", "1.23 2015-06-01x")},
      {"kind1_digit_replaced", Kind1("1.2x")},
      {"kind2_slash_in_date", Kind2("4.56 2015/06-01")},
      {"kind6_letter_in_date", Kind6(1, 5, "x", "1040212017O918")},
      {"kind3_control_byte_in_description", Kind3(53, "abc\x1f")},
      {"kind3_zero_inside_description", kind3ZeroInside},
      {"kind1_wrong_checksum", WithByte(Kind1("1.23"), 5, Kind1("1.23")[5] + 1)},
      {"kind3_wrong_checksum", WithByte(Kind3(53, "x"), 50, Kind3(53, "x")[50] ^ 0x10)},
      {"kind5_wrong_checksum", WithByte(Kind5(1, 5, "x"), 52, Kind5(1, 5, "x")[52] + 1)},
      {"kind4_sum_without_language", kind4NoLanguageInSum},
      {"kind1_sum_with_kind_byte", kind1SumWithKind},
      {"kind5_sum_without_kind_byte", kind5SumWithoutKind},
      {"kind6_sum_without_kind_byte", kind6SumWithoutKind},
      {"kind6_zero_in_last_description_byte", WithByte(Kind6(1, 5, "x"), 49, 0)},
      {"all_zero", IdentityBlock{}},
  };
}

TEST(ParseIdentityBlock, BrokenBlocksGiveUnknown) {
  for (const auto& c : RejectCases()) {
    SCOPED_TRACE(c.name);
    const IdentityResult r = ParseIdentityBlock(c.block);
    // A refused block must leave no partial result: the "POLISH" case would give language 0 if its
    // text were still searched, yet 255 is expected.
    EXPECT_EQ(r.record, kUnknownRecord);
    EXPECT_EQ(r.deviceType, 0);
    EXPECT_EQ(r.language, 255);
  }
}

TEST(ParseIdentityBlock, ZeroEndingTheDescriptionReadsAsSpace) {
  struct Case {
    std::string name;
    IdentityBlock block;
    std::size_t recordLastByte;
  };
  const Case cases[] = {
      {"kind3", WithByte(Kind3(53, "Panel"), 49, 0), 2 + 48 - 1},
      {"kind4", WithByte(Kind4(27, 1, "Module"), 49, 0), 2 + 48 - 1},
      {"kind5", WithByte(Kind5(1, 262, "Module"), 51, 0), 2 + 48 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IdentityResult r = ParseIdentityBlock(c.block);
    ASSERT_EQ(RecordKindOf(r.record), RecordKind::Block);
    ASSERT_EQ(r.record.size(), c.recordLastByte + 1);
    EXPECT_EQ(r.record.back(), ' ');
  }
  // A full description whose last byte is the 0: the space it becomes is trimmed.
  IdentityBlock full = Kind3(53, "");
  Put(full, 18, std::string(31, 'D') + std::string(1, '\0'));
  const IdentityResult r = ParseIdentityBlock(full);
  EXPECT_EQ(r.record, Record(53, 3, "1.23 2015-06-01 " + std::string(31, 'D') + " "));
  EXPECT_EQ(VersionText(r.record), " v1.23 2015-06-01 " + std::string(31, 'D'));
}

TEST(VersionText, ShownAfterTheDeviceName) {
  const struct {
    std::string record;
    std::string text;
  } cases[] = {
      {Record(0, 0, "prototype"), " ???"},
      {Record(0, 1, "unknown"), " ???"},
      {Record(0, 2, "2.01 24MHz"), " v2.01"},
      {Record(0, 2, "1."), " v1."},
      {Record(53, 3, "1.23 2015-06-01 " + Pad32("Panel firmware")),
       " v1.23 2015-06-01 Panel firmware"},
      {Record(0, 3, "1.23"), " v1.23"},
      {Record(0, 3, "   "), " v"},
      {"", " ???"},
      {std::string(1, '\0'), " ???"},
      {Record(0, 9, "1.23"), " ???"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionText(c.record), c.text);
  }
}

TEST(BuildIdentityBlock, LaysOutEveryKindAndParsesBack) {
  for (const auto& c : ValidCases()) {
    SCOPED_TRACE(c.name);
    const IdentityBuild built = BuildIdentityBlock(c.fields);
    ASSERT_TRUE(built.ok()) << built.error;
    // Compares all 64 bytes, so the builder must also leave the unused ones zero.
    EXPECT_EQ(built.block, c.block);
    const IdentityResult back = ParseIdentityBlock(built.block);
    EXPECT_EQ(back.record, c.record);
    EXPECT_EQ(back.deviceType, c.deviceType);
    EXPECT_EQ(back.language, c.language);
  }
}

TEST(BuildIdentityBlock, RefusesFieldsTheKindCannotCarry) {
  const std::string tooLong(33, 'x');
  const struct {
    IdentityFields fields;
    std::string_view errorMentions;
  } cases[] = {
      {{0, 0, 255, "1.23", "", ""}, "kind"},
      {{7, 0, 255, "1.23", "2015-06-01", ""}, "kind"},
      {{5, 1, 255, "1.2", "2015-06-01", ""}, "version"},
      {{5, 1, 255, "12.34", "2015-06-01", ""}, "version"},
      {{5, 1, 255, "1.2a", "2015-06-01", ""}, "version"},
      {{6, 1, 255, "1.04", "2017-09-18", ""}, "version"},
      {{3, 1, 255, "1.04.021", "2017-09-18", ""}, "version"},
      {{2, 0, 255, "1.23", "2015-6-01", ""}, "date"},
      {{5, 1, 255, "1.23", "2015/06/01", ""}, "date"},
      {{5, 1, 255, "1.23", "2026-13-45", ""}, "not a calendar date"},
      {{3, 1, 255, "1.23", "0000-00-00", ""}, "not a calendar date"},
      {{2, 0, 255, "1.23", "2027-02-29", ""}, "not a calendar date"},
      {{6, 1, 255, "1.04.021", "", ""}, "date"},
      {{1, 0, 255, "1.23", "2015-06-01", ""}, "date"},
      {{5, 1, 255, "1.23", "2015-06-01", tooLong}, "description"},
      {{5, 1, 255, "1.23", "2015-06-01", "line\nbreak"}, "description"},
      {{2, 0, 255, "1.23", "2015-06-01", "text"}, "description"},
      {{1, 5, 255, "1.23", "", ""}, "device type"},
      {{3, 256, 255, "1.23", "2015-06-01", ""}, "device type"},
      {{4, 300, 1, "1.23", "2015-06-01", ""}, "device type"},
      {{3, 1, 0, "1.23", "2015-06-01", ""}, "language"},
      {{2, 0, 1, "1.23", "2015-06-01", ""}, "language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.fields.kind) + " version " + c.fields.version +
                 " date " + c.fields.date);
    const IdentityBuild built = BuildIdentityBlock(c.fields);
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.error.find(c.errorMentions), std::string::npos) << built.error;
    EXPECT_EQ(built.block, IdentityBlock{});
  }
}

}  // namespace
}  // namespace isp
