// SPDX-License-Identifier: GPL-2.0-or-later
// The port number and mode word of the command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "packages/service_marker.h"

namespace isp {
namespace {

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  bool portValid;
  const char* portName;
  bool autoMode;
  bool fullAuto;
  bool restoreDefaults;
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) { return out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const CommandLineCase& c = GetParam();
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

// The explicit length keeps the NUL in the string. Built from the literal alone it would end at
// the NUL and be a plain "3", which is a valid port.
const std::string kNul("3\0", 2);

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        // Mode words.
        CommandLineCase{"NoArguments", {}, false, "", false, false, false},
        CommandLineCase{"PortOnly", {"3"}, true, "COM3", false, false, false},
        CommandLineCase{"Auto", {"3", "auto"}, true, "COM3", true, false, false},
        CommandLineCase{"OtherWordIsAuto", {"3", "NOPE"}, true, "COM3", true, false, false},
        CommandLineCase{"FullAuto", {"3", "FULLAUTO"}, true, "COM3", true, true, false},
        CommandLineCase{"AutoDefault", {"3", "autodefault"}, true, "COM3", true, false, true},
        CommandLineCase{"FullAutoDefault", {"3", "FullAutoDefault"}, true, "COM3", true, true, true},
        CommandLineCase{"RegionWordIsAuto", {"3", "REG=W="}, true, "COM3", true, false, false},
        CommandLineCase{"SerialWordIsAuto", {"3", "SetSN=70000"}, true, "COM3", true, false, false},
        CommandLineCase{"EmptyWordIsAuto", {"3", ""}, true, "COM3", true, false, false},
        CommandLineCase{"WordWithNulIsAuto", {"3", std::string("FULLAUTO\0", 9)}, true, "COM3", true,
                 false, false},
        CommandLineCase{"FullAutoPrefixIsAuto", {"3", "FULLAUTOX"}, true, "COM3", true, false, false},
        CommandLineCase{"OnlyTheSecondWordCounts", {"3", "AUTO", "FULLAUTO"}, true, "COM3", true, false,
                 false},
        CommandLineCase{"HighestPort", {"256", "FULLAUTO"}, true, "COM256", true, true, false},
        CommandLineCase{"LowestPort", {"1", "AUTO"}, true, "COM1", true, false, false},
        // Invalid first parameter: no automation, second word not looked at.
        CommandLineCase{"PortZero", {"0", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Port257", {"257", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"PortName", {"COM3", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"TrailingLetter", {"3x", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Empty", {"", "FULLAUTO"}, false, "", false, false, false},
        CommandLineCase{"Overwrite", {"OVERWRITE"}, false, "", false, false, false},
        CommandLineCase{"OverwriteThenWord", {"OVERWRITE", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Negative", {"-3", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"LeadingSpace", {" 3", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"TrailingSpace", {"3 ", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"EmbeddedNul", {kNul, "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Hexadecimal", {"0x3", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Fraction", {"3.0", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"SignOnly", {"+", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"TwoSigns", {"+-3", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"Huge", {"4294967299", "AUTO"}, false, "", false, false, false},
        CommandLineCase{"HugeNegative", {"-99999999999999999999", "AUTO"}, false, "", false, false,
                 false},
        CommandLineCase{"ManyDigits", {std::string(5000, '9'), "AUTO"}, false, "", false, false, false},
        CommandLineCase{"NonAscii", {"\xD9\xA3", "AUTO"}, false, "", false, false, false},
        // Accepted number forms.
        CommandLineCase{"LeadingZeros", {"003", "AUTO"}, true, "COM3", true, false, false},
        CommandLineCase{"ManyLeadingZeros", {std::string(300, '0') + "256"}, true, "COM256", false, false,
                 false},
        CommandLineCase{"PlusSign", {"+7", "FULLAUTO"}, true, "COM7", true, true, false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The first word must match as a whole after upper-casing: a trailing space, an extra letter or a
// tenth byte that is NUL spoils it, and the word in second place does not count. ParseCommandLine
// takes the same word for an invalid port, so the request has to be asked for separately.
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
    // An empty list has no first element to print, so the message needs a substitute.
    EXPECT_EQ(IsOverwriteRequested(c.args), c.requested)
        << (c.args.empty() ? std::string("(none)") : c.args[0]);
  }
}

}  // namespace
}  // namespace isp
