// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/device_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace isp {
namespace {

struct LabelCase {
  uint16_t code;
  std::string_view label;
  std::string_view suffix;
};

// Label and suffix are compared apart, and the suffix brings its own leading space: code 19 joins
// to "Keypad 19 (W78E058B)". Brackets may also belong to the label, as in code 27, whose suffix is
// empty.
TEST(CatalogueLookup, LabelsAndSuffixes) {
  const LabelCase cases[] = {
      {1, "LCD keypad 1", ""},
      {4, "Panel board 4 V1.x, V2.x and V3.x", ""},
      {19, "Keypad 19", " (W78E058B)"},
      {20, "Card 20", ""},
      {27, "Module 27 (SIM300/SIM900)", ""},
      {36, "Module 36 (GM47)", " (W78E365)"},
      {45, "Panel board 45 V5.x", ""},
      {57, "Synoptic board 57", " (W78E365)"},
      {61, "Module 61 (SIM300/SIM900)", " (W78E365)"},
      {67, "Module 67", " (STM8S105/205/207)"},
      {72, "Control panel for Device 68", ""},
      {75, "Control panel for Device 71", ""},
      {87, "XN module 87 PCB V1.1", ""},
      {100, "CELVO-ETH module", ""},
      {104, "Keypad 104", " (Nuvoton W78E058)"},
      {105, "CELVO module", ""},
      {110, "Panel board 110 V4.x", ""},
      {121, "Module 121 (LEON, remote upgradeable)", ""},
      {122, "Panel 122 (remote upgradeable)", ""},
      {141, "XN module 141 PCB V1.1 (HID)", ""},
      {154, "Device 154 (Dual SIM)", ""},
      {157, "TARNO-A module", ""},
      {158, "TARNO-B module", ""},
      {161, "Gas detector tester 161", ""},
      {193, "Expander 193 (STM32F100)", ""},
      {199, "Device 199", ""},
      {200, "Expander 200", ""},
      {201, "Expander 201 (STM32F102)", ""},
      {207, "Expander 207 (STM32F030)", ""},
      {254, "Other 24MHz device", ""},
      {255, "Other 12MHz device", ""},
      {262, "Module 262", ""},
  };
  for (const auto& c : cases) {
    const CatalogueEntry e = CatalogueLookup(c.code);
    EXPECT_TRUE(e.known) << c.code;
    EXPECT_EQ(e.label, c.label) << c.code;
    EXPECT_EQ(e.suffix, c.suffix) << c.code;
  }
}

// Covers gaps inside the table and its outer edges: 0, then 263 just past the last code 262, and
// 65535, the largest uint16_t. An unknown code still gives a printable label.
TEST(CatalogueLookup, UnknownCodes) {
  for (uint16_t code : {0, 38, 106, 145, 162, 208, 253, 256, 263, 65535}) {
    const CatalogueEntry e = CatalogueLookup(code);
    EXPECT_FALSE(e.known) << code;
    EXPECT_EQ(e.label, "???") << code;
    EXPECT_EQ(e.suffix, "") << code;
  }
}

// Both results are held before either is checked, so a suffix kept in storage shared between calls
// would show up as a changed first result.
TEST(CatalogueLookup, EachLookupCarriesItsOwnSuffix) {
  const CatalogueEntry first = CatalogueLookup(19);
  const CatalogueEntry second = CatalogueLookup(20);
  EXPECT_EQ(first.suffix, " (W78E058B)");
  EXPECT_EQ(second.suffix, "");
}

TEST(KnownDeviceTypes, AllCodesAscending) {
  const std::vector<uint16_t> codes = KnownDeviceTypes(1, 512);
  ASSERT_EQ(codes.size(), 171u);
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 262);
  // Looks for a neighbour pair whose left code is greater than or equal to the right one; finding
  // none proves the order and also rules out duplicates.
  EXPECT_TRUE(std::adjacent_find(codes.begin(), codes.end(), std::greater_equal<>()) ==
              codes.end());
  EXPECT_EQ(KnownDeviceTypes(0, 65535), codes);
  for (uint16_t code : codes) EXPECT_TRUE(CatalogueLookup(code).known) << code;
}

// Both ends count. A range without known codes, or one given backwards such as 10 to 1, yields an
// empty list; the ends are not swapped.
TEST(KnownDeviceTypes, RangeIsInclusive) {
  EXPECT_EQ(KnownDeviceTypes(100, 105), (std::vector<uint16_t>{100, 101, 102, 103, 104, 105}));
  EXPECT_EQ(KnownDeviceTypes(38, 38), std::vector<uint16_t>{});
  EXPECT_EQ(KnownDeviceTypes(262, 1000), std::vector<uint16_t>{262});
  EXPECT_EQ(KnownDeviceTypes(10, 1), std::vector<uint16_t>{});
}

// Rows that follow the naming rule show their own code after the kind.
TEST(CatalogueLookup, RuleLabelsNameTheirCodeAndSuffixesAreParenthesised) {
  // Labels that do not name their own code: 72 reads "Control panel for Device 68" and 100 has no
  // number at all.
  const std::set<uint16_t> exceptions = {72, 73, 74, 75, 100, 105, 157, 158, 254, 255};
  for (uint16_t code : KnownDeviceTypes(1, 512)) {
    const CatalogueEntry e = CatalogueLookup(code);
    if (!exceptions.contains(code)) {
      // The leading space keeps a code from matching the tail of a longer number, as 19 would in
      // "119".
      const std::string number = std::string(" ").append(std::to_string(code));
      const std::size_t at = e.label.find(number);
      ASSERT_NE(at, std::string_view::npos) << e.label;
      const std::size_t after = at + number.size();
      // The number must also end here: for code 19 a label with " 193" fails on the 3. The size is
      // compared first, so the index is never past the end.
      EXPECT_TRUE(after == e.label.size() || e.label[after] == ' ') << e.label;
    }
    if (!e.suffix.empty()) {
      EXPECT_TRUE(e.suffix.starts_with(" (") && e.suffix.ends_with(")")) << code;
    }
  }
}

}  // namespace
}  // namespace isp
