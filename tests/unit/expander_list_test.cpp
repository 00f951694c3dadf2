// SPDX-License-Identifier: GPL-2.0-or-later
// The expander check list: identify answers, the version comparison with the
// packages, the lines and the dialog's size.

#include <gtest/gtest.h>

#include "packages/identity_block.h"
#include "procedures/expander_list.h"

namespace isp {
namespace {

std::vector<uint8_t> RawAnswer(uint8_t a, uint8_t na, uint8_t b, uint8_t nb) {
  return {'V', '1', '.', '2', '3', 0x00, 0xC3, a, b, na, nb};
}

TEST(IdentifyAnswer, DataBytesAreLeftOutOfTheComparison) {
  const auto first = NormalizedIdentifyAnswer(RawAnswer(0x12, 0xED, 0x34, 0xCB));
  const auto second = NormalizedIdentifyAnswer(RawAnswer(0x56, 0xA9, 0x78, 0x87));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(IdentifyAnswerType(*first), 195);
  EXPECT_EQ((*first)[7], 0);
  EXPECT_EQ((*first)[10], 0xFF);
}

TEST(IdentifyAnswer, RefusesBrokenAnswers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"complement A wrong", RawAnswer(0x12, 0xEE, 0x34, 0xCB)},
      {"complement B wrong", RawAnswer(0x12, 0xED, 0x34, 0xCA)},
      {"too short", std::vector<uint8_t>{'V', '1', '.', '2', '3', 0, 0xC3, 0, 0, 0xFF}},
      {"empty", {}},
  };
  auto noMark = RawAnswer(0x12, 0xED, 0x34, 0xCB);
  noMark[0] = 'v';
  cases.push_back({"no V", noMark});
  auto noDot = RawAnswer(0x12, 0xED, 0x34, 0xCB);
  noDot[2] = ',';
  cases.push_back({"no dot", noDot});
  auto longer = RawAnswer(0x12, 0xED, 0x34, 0xCB);
  longer.push_back(0);
  cases.push_back({"too long", longer});
  for (const Case& c : cases) EXPECT_FALSE(NormalizedIdentifyAnswer(c.bytes)) << c.name;
}

// The key keeps version and date and drops the text behind them. With both versions at three
// parts, plain text order works: "1.02.000" and "1.02.003" first differ in the last digit.
TEST(ExpanderVersions, ShortVersionsGainThreeZeroDigits) {
  EXPECT_EQ(ComparableVersion("1.02 2018-05-14 TEST"), "1.02.000 2018-05-14");
  EXPECT_EQ(ComparableVersion("1.02.003 2018-07-01 TEST"), "1.02.003 2018-07-01");
  // 1.02 of May is older than 1.02.003 of July, though "1.02 " sorts after "1.02." as text.
  EXPECT_LT(ComparableVersion("1.02 2018-05-14"), ComparableVersion("1.02.003 2018-07-01"));
}

// An empty version leaves versionRecord unset, which is how a table entry says that no identity
// block arrived. The cast keeps only the low byte of the type, enough for the types given a
// version here (195 and 207).
ExpanderRecord At(uint16_t type, std::string version = {}) {
  ExpanderRecord r;
  r.typeOrState = type;
  r.language = 255;
  if (!version.empty()) r.versionRecord = MakeRecord(static_cast<uint8_t>(type), RecordKind::Block, version);
  return r;
}

// The index in the table is the expander's address, and untouched entries give no line, so three
// filled entries make three lines in address order. The trailing letters differ from the packages'
// on purpose: they take no part in the comparison.
TEST(ExpanderList, ChecksTheOlderAndLeavesTheNewerForTheOperator) {
  std::vector<ExpanderRecord> table(kExpanderAddressCount);
  table[0x005] = At(195, "1.02 2018-05-14 A");
  table[0x006] = At(195, "1.03 2018-09-01 B");
  table[0x100] = At(207, "2.00 2020-01-01 C");
  const std::vector<std::string> packages = {"Expander 195 (STM32F100) v1.02.003 2018-07-01 X",
                                             "Expander 207 (STM32F030) v2.00 2020-01-01 Y"};
  const auto lines = BuildExpanderList(table, packages);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].checked);   // 1.02 < 1.02.003
  EXPECT_FALSE(lines[1].checked);  // 1.03 is newer than the package
  EXPECT_TRUE(lines[1].enabled);   // but the operator may check it
  EXPECT_TRUE(lines[2].checked);   // the same version
  // Every name padded to one width, so the versions line up.
  EXPECT_EQ(lines[0].text, "0x0005 (Expander 195 (STM32F100)):  v1.02 2018-05-14 A");
  EXPECT_EQ(lines[0].text.find(" v"), lines[2].text.find(" v"));
}

// With no packages there is nothing to compare against, yet a known type without a version is
// still checked. A conflict or an unknown type cannot be selected at all.
TEST(ExpanderList, ConflictsUnknownTypesAndMissingVersions) {
  std::vector<ExpanderRecord> table(kExpanderAddressCount);
  table[0x001] = At(kExpanderConflict);
  table[0x002] = At(12);
  table[0x003] = At(196);  // no identity block came
  const auto lines = BuildExpanderList(table, {});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "0x0001 (ADDRESS CONFLICT (MORE THAN ONE EXPANDER ON THIS ADDRESS)");
  EXPECT_FALSE(lines[0].enabled);
  EXPECT_FALSE(lines[0].checked);
  EXPECT_EQ(lines[1].text, "0x0002 (UNKNOWN TYPE 12)");
  EXPECT_FALSE(lines[1].enabled);
  EXPECT_EQ(lines[2].text, "0x0003 (Expander 196 (STM32F100)):  ???");
  EXPECT_TRUE(lines[2].checked);
  EXPECT_TRUE(lines[2].enabled);
}

// The list takes 16 per line plus 4, and the dialog 68 more: 5 lines give 84 and 152. Fewer than 4
// lines count as 4, more than 32 as 32.
TEST(ExpanderDialogPlacement, GrowsWithItsLinesUpToThirtyTwo) {
  struct Case {
    std::size_t lines;
    int height;
    int listHeight;
  };
  for (const Case& c : {Case{0, 136, 68}, Case{4, 136, 68}, Case{5, 152, 84}, Case{32, 584, 516},
                        Case{64, 584, 516}}) {
    const auto g = ExpanderDialogPlacement(c.lines, 1920, 1080);
    EXPECT_EQ(g.height, c.height) << c.lines;
    EXPECT_EQ(g.listHeight, c.listHeight) << c.lines;
    EXPECT_EQ(g.top, (1080 - g.height) / 3) << c.lines;
    EXPECT_EQ(g.left, (1920 - g.width) / 2) << c.lines;
  }
  // A dialog 584 high does not fit into 480; (480 - 584) / 3 would be -34, so the top is held at
  // 0.
  const auto small = ExpanderDialogPlacement(32, 640, 480);
  EXPECT_EQ(small.left, 0);
  EXPECT_EQ(small.top, 0);
}

}  // namespace
}  // namespace isp
