// SPDX-License-Identifier: GPL-2.0-or-later
// The COM port list: dialog order, the cap of 255 ports, accelerator captions
// and whether a port is listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "link/port_list.h"
#include "support/fake_link.h"

namespace isp {
namespace {

using Names = std::vector<std::string>;

// One row of the sort test. The name ends up in the generated test's name, where GoogleTest
// accepts only letters, digits and underscores, and two rows may not share one.
struct SortCase {
  const char* name;
  Names given;
  Names sorted;
};

class PortSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(PortSortTest, SortsNumbersAsNumbersAndOtherNamesAsText) {
  EXPECT_EQ(SortedPortNames(GetParam().given), GetParam().sorted);
}

// Plain text order would put COM10 before COM2, so that row proves the numeric comparison. The
// text rows follow character codes: CNCA0 precedes COM3 because N sorts before O, and upper-case X
// precedes lower-case x.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortSortTest,
    ::testing::Values(
        SortCase{"NumbersNotText", {"COM9", "COM10", "COM2"}, {"COM2", "COM9", "COM10"}},
        SortCase{"NonNumericByText", {"COM3", "CNCA0"}, {"CNCA0", "COM3"}},
        SortCase{"CaseSensitiveText", {"ttyS0", "COMx", "COMX"}, {"COMX", "COMx", "ttyS0"}},
        SortCase{"BareNumbers", {"12", "3"}, {"3", "12"}},
        SortCase{"Empty", {}, {}},
        SortCase{"One", {"ttyUSB0"}, {"ttyUSB0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortSortTest, KeepsTheFirst255SortedNames) {
  Names names;
  for (int i = 1; i <= 300; ++i) names.push_back("COM" + std::to_string(i));
  // Shuffling makes the order of the cap visible: cutting to 255 before sorting would drop names
  // at random and let some from COM256 to COM300 through.
  std::shuffle(names.begin(), names.end(), std::mt19937(7));

  const Names sorted = SortedPortNames(names);

  ASSERT_EQ(sorted.size(), kMaxListedPorts);
  EXPECT_EQ(sorted.front(), "COM1");
  EXPECT_EQ(sorted.back(), "COM255");
}

TEST(PortCaptionTest, AcceleratorsTakeUnusedDigitsInPoolOrder) {
  const Names sorted{"COM1", "COM10", "COM11"};
  // COM1 takes digit 1, so COM10 falls back to 0, and COM11 has no free digit left and stays
  // unmarked.
  EXPECT_EQ(PortCaptions(sorted, true), (Names{"&none", "COM&1", "COM1&0", "COM11"}));
  EXPECT_EQ(PortCaptions(sorted, false), (Names{"non&e", "COM1", "COM10", "COM11"}));
}

TEST(PortCaptionTest, DigitUsedByOnePortIsNotOfferedAgain) {
  // COM2 takes 2 and COM12 takes 1, which leaves COM21 with nothing to mark.
  EXPECT_EQ(PortCaptions(Names{"COM2", "COM12", "COM21", "CNCA"}, true),
            (Names{"&none", "COM&2", "COM&12", "COM21", "CNCA"}));
  // Each accelerator marks the first occurrence of its digit.
  EXPECT_EQ(PortCaptions(Names{"COM33"}, true), (Names{"&none", "COM&33"}));
}

TEST(PortCaptionTest, NoPortsLeavesTheNoneEntry) {
  EXPECT_EQ(PortCaptions(Names{}, true), (Names{"&none"}));
}

TEST(PortExistsTest, MatchesTheListedNameExactly) {
  test::ManualClockHost host;
  test::FakeSerial serial(host);
  serial.ports = {"COM3", "ttyUSB0"};
  EXPECT_TRUE(PortExists(serial, "COM3"));
  EXPECT_TRUE(PortExists(serial, "ttyUSB0"));
  EXPECT_FALSE(PortExists(serial, "com3"));
  EXPECT_FALSE(PortExists(serial, "COM30"));
  // Emptying the list on the same object shows that the answer follows the ports present at the
  // time of the call.
  serial.ports.clear();
  EXPECT_FALSE(PortExists(serial, "COM3"));
}

}  // namespace
}  // namespace isp
