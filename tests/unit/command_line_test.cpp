// SPDX-License-Identifier: GPL-2.0-or-later
// The port number and mode word of the command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "packages/service_marker.h"

namespace isp {
namespace {

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  bool portValid;
  const char* portName;
  bool autoMode;
  bool fullAuto;
  bool restoreDefaults;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, Parses) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.portValid, c.portValid);
  EXPECT_EQ(line.portName, c.portName);
  EXPECT_EQ(line.AutoMode, c.autoMode);
  EXPECT_EQ(line.FullAuto, c.fullAuto);
  EXPECT_EQ(line.RestoreDefaults, c.restoreDefaults);
  EXPECT_EQ(line.hasModeWord, c.args.size() >= 2);
  if (c.portValid) {
    EXPECT_EQ("COM" + std::to_string(line.port), line.portName);
  } else {
    EXPECT_EQ(line.port, 0);
  }
}

const std::string kNul("3\0", 2);

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        // Mode words.
        LineCase{"NoArguments", {}, false, "", false, false, false},
        LineCase{"PortOnly", {"3"}, true, "COM3", false, false, false},
        LineCase{"Auto", {"3", "auto"}, true, "COM3", true, false, false},
        LineCase{"OtherWordIsAuto", {"3", "NOPE"}, true, "COM3", true, false, false},
        LineCase{"FullAuto", {"3", "FULLAUTO"}, true, "COM3", true, true, false},
        LineCase{"AutoDefault", {"3", "autodefault"}, true, "COM3", true, false, true},
        LineCase{"FullAutoDefault", {"3", "FullAutoDefault"}, true, "COM3", true, true, true},
        LineCase{"RegionWordIsAuto", {"3", "REG=W="}, true, "COM3", true, false, false},
        LineCase{"SerialWordIsAuto", {"3", "SetSN=70000"}, true, "COM3", true, false, false},
        LineCase{"EmptyWordIsAuto", {"3", ""}, true, "COM3", true, false, false},
        LineCase{"WordWithNulIsAuto", {"3", std::string("FULLAUTO\0", 9)}, true, "COM3", true,
                 false, false},
        LineCase{"FullAutoPrefixIsAuto", {"3", "FULLAUTOX"}, true, "COM3", true, false, false},
        LineCase{"OnlyTheSecondWordCounts", {"3", "AUTO", "FULLAUTO"}, true, "COM3", true, false,
                 false},
        LineCase{"HighestPort", {"256", "FULLAUTO"}, true, "COM256", true, true, false},
        LineCase{"LowestPort", {"1", "AUTO"}, true, "COM1", true, false, false},
        // Invalid first parameter: no automation, second word not looked at.
        LineCase{"PortZero", {"0", "AUTO"}, false, "", false, false, false},
        LineCase{"Port257", {"257", "AUTO"}, false, "", false, false, false},
        LineCase{"PortName", {"COM3", "AUTO"}, false, "", false, false, false},
        LineCase{"TrailingLetter", {"3x", "AUTO"}, false, "", false, false, false},
        LineCase{"Empty", {"", "FULLAUTO"}, false, "", false, false, false},
        LineCase{"Overwrite", {"OVERWRITE"}, false, "", false, false, false},
        LineCase{"OverwriteThenWord", {"OVERWRITE", "AUTO"}, false, "", false, false, false},
        LineCase{"Negative", {"-3", "AUTO"}, false, "", false, false, false},
        LineCase{"LeadingSpace", {" 3", "AUTO"}, false, "", false, false, false},
        LineCase{"TrailingSpace", {"3 ", "AUTO"}, false, "", false, false, false},
        LineCase{"EmbeddedNul", {kNul, "AUTO"}, false, "", false, false, false},
        LineCase{"Hexadecimal", {"0x3", "AUTO"}, false, "", false, false, false},
        LineCase{"Fraction", {"3.0", "AUTO"}, false, "", false, false, false},
        LineCase{"SignOnly", {"+", "AUTO"}, false, "", false, false, false},
        LineCase{"TwoSigns", {"+-3", "AUTO"}, false, "", false, false, false},
        LineCase{"Huge", {"4294967299", "AUTO"}, false, "", false, false, false},
        LineCase{"HugeNegative", {"-99999999999999999999", "AUTO"}, false, "", false, false,
                 false},
        LineCase{"ManyDigits", {std::string(5000, '9'), "AUTO"}, false, "", false, false, false},
        LineCase{"NonAscii", {"\xD9\xA3", "AUTO"}, false, "", false, false, false},
        // Accepted number forms.
        LineCase{"LeadingZeros", {"003", "AUTO"}, true, "COM3", true, false, false},
        LineCase{"ManyLeadingZeros", {std::string(300, '0') + "256"}, true, "COM256", false, false,
                 false},
        LineCase{"PlusSign", {"+7", "FULLAUTO"}, true, "COM7", true, true, false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(OverwriteRequestTest, FirstWordUpperCasedIsOverwrite) {
  struct Case {
    std::vector<std::string> args;
    bool requested;
  };
  const Case cases[] = {
      {{"OVERWRITE"}, true},
      {{"overwrite"}, true},
      {{"OverWrite", "AUTO"}, true},
      {{}, false},
      {{""}, false},
      {{"3", "OVERWRITE"}, false},
      {{"OVERWRITE "}, false},
      {{"OVERWRITEX"}, false},
      {{std::string("OVERWRITE\0", 10)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOverwriteRequested(c.args), c.requested)
        << (c.args.empty() ? std::string("(none)") : c.args[0]);
  }
}

}  // namespace
}  // namespace isp
