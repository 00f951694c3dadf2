// SPDX-License-Identifier: GPL-2.0-or-later
// The Info window's text: aligned version column, the TARNO slot lines, and
// the sizes the window is fitted to.

#include "packages/info_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "packages/program_image.h"

namespace isp {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass takes the text before the next CR LF and moves start past it. Anything left over
  // after the last CR LF fails the check that follows, while an empty text gives no lines and
  // passes.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

void PutSlotRecord(ProgramImage& image, std::size_t slot, std::array<uint8_t, 7> record) {
  const std::size_t base = kWirelessSlotBase + kWirelessSlotStride * slot;
  for (std::size_t i = 0; i < record.size(); ++i) image[base + i] = record[i];
}

TEST(InfoText, VersionMarksStandInOneColumn) {
  // "Keypad 21" has 9 characters and sets the column, so "Panel 2" gets two more spaces. "Service
  // tool" is longer but has no version mark and doesn't count.
  const std::vector<std::string> lines = {"Keypad 21 v2.04 2026-09-14", "Panel 2 v1.23 2026-10-01",
                                          "Service tool", "A v9.99"};
  const ProgramImage image;
  const InfoText info = BuildInfoText(lines, image);
  EXPECT_EQ(SplitLines(info.text),
            (std::vector<std::string>{"Keypad 21 v2.04 2026-09-14", "Panel 2   v1.23 2026-10-01",
                                      "Service tool", "A         v9.99"}));
  // Four written lines count as 5, as the last CR LF opens one more, empty line.
  EXPECT_EQ(info.lineCount, 5);
  EXPECT_EQ(info.longestLine, 26);
}

TEST(InfoText, LinesWithoutVersionMarkLeaveTheColumnAlone) {
  const std::vector<std::string> lines = {"Service kit for all the panels", "Panel 2 v1.0"};
  const InfoText info = BuildInfoText(lines, ProgramImage{});
  EXPECT_EQ(SplitLines(info.text), lines);
  EXPECT_EQ(info.longestLine, 30);
}

TEST(InfoText, RestOfAnOverlongLineIsCut) {
  const std::vector<std::string> lines = {"Keypad 21 v1", std::string("P v").append(400, 'x')};
  const InfoText info = BuildInfoText(lines, ProgramImage{});
  const std::vector<std::string> written = SplitLines(info.text);
  ASSERT_EQ(written.size(), 2u);
  // The name is padded to 9 characters, then 255 are kept from the " v" on: 2 + 253.
  EXPECT_EQ(written[1], std::string("P").append(8, ' ').append(" v").append(253, 'x'));
  EXPECT_EQ(info.longestLine, 9 + 255);
}

TEST(InfoText, EmptyPackageListGivesEmptyText) {
  const InfoText info = BuildInfoText({}, ProgramImage{});
  EXPECT_EQ(info.text, "");
  EXPECT_EQ(info.lineCount, 1);
  EXPECT_EQ(info.longestLine, 0);
}

TEST(InfoText, TarnoPairListsTheWirelessSlots) {
  ProgramImage image;
  for (uint8_t slot = 0; slot < kWirelessSlotCount; ++slot) {
    // Byte 0 names the slot; the others are version and date with their decimal digits written in
    // hex, so 0x02 shows as 02 and 0x20, 0x18 as 2018.
    PutSlotRecord(image, slot, {slot, 1, 0x02, 0x20, 0x18, 0x05, 0x14});
  }
  PutSlotRecord(image, 3, {3, 2, 0x10, 0x20, 0x24, 0x12, 0x31});
  PutSlotRecord(image, 10, {7, 1, 0x02, 0x20, 0x18, 0x05, 0x14});  // another slot's record
  const std::vector<std::string> lines = {"TARNO-A v1.00 2024-01-01", "TARNO-B v1.01 2024-02-02"};

  const InfoText info = BuildInfoText(lines, image);
  const std::vector<std::string> written = SplitLines(info.text);
  // Two package lines, one blank and 16 slots, so slot n stands at index 3 + n: slot 10 at 13.
  ASSERT_EQ(written.size(), 2u + 1u + 16u);
  EXPECT_EQ(written[2], "");
  EXPECT_EQ(written[3], "  Radio 0 v1.02 2018-05-14");
  EXPECT_EQ(written[6], "  Radio 3 v2.10 2024-12-31");
  EXPECT_EQ(written[13], "      ??? v1.02 2018-05-14");
  EXPECT_EQ(written[18], " Radio 15 v1.02 2018-05-14");
  EXPECT_EQ(info.lineCount, 20);
  EXPECT_EQ(info.longestLine, 26);
}

TEST(InfoText, SlotsOnlyWhenTheFirstLineNamesTarno) {
  const std::vector<std::string> lines = {"Panel 2 v1.0", "TARNO-B v1.01"};
  const InfoText info = BuildInfoText(lines, ProgramImage{});
  EXPECT_EQ(SplitLines(info.text).size(), 2u);
}

}  // namespace
}  // namespace isp
