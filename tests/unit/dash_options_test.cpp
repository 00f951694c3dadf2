// SPDX-License-Identifier: GPL-2.0-or-later
// The "--" options: taken out of the argument list wherever they stand; the
// deadline from the option or the environment, refused when it is no whole
// number of seconds in range.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"

namespace isp {
namespace {

// One row of the table below. When errorPart is empty, rest, deadline, help and list are all
// compared; when it is not, the row expects a refusal and those four are never looked at, so
// refused rows just fill them with empty values.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* variable;  // ISP_DEADLINE, or null when unset
  std::vector<std::string> rest;
  std::optional<uint32_t> deadline;
  bool help;
  bool list;
  // Never null: the test reads its first character to choose between the two kinds of row.
  const char* errorPart;  // a part of the refusal, or empty when accepted
};

// gtest prints a failing parameter through this operator, so a report shows the row's name instead
// of the raw bytes of the struct. It has to stay in the namespace of OptionCase to be found.
std::ostream& operator<<(std::ostream& out, const OptionCase& c) { return out << c.name; }

class DashOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DashOptionsTest, Takes) {
  const OptionCase& c = GetParam();
  const DashOptions options = TakeDashOptions(c.args, c.variable);
  // An accepted command line leaves error empty, and find then gives npos for any non-empty part,
  // so a row that should be refused but is accepted fails here. The return leaves open what the
  // other fields hold after a refusal.
  if (*c.errorPart != '\0') {
    EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
    return;
  }
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.args, c.rest);
  // Compared as optionals: no deadline (nullopt) is not the same as a deadline of 0.
  EXPECT_EQ(options.deadlineSeconds, c.deadline);
  EXPECT_EQ(options.help, c.help);
  EXPECT_EQ(options.list, c.list);
}

const std::vector<std::string> kFullAutoRun = {"1", "FULLAUTO"};

INSTANTIATE_TEST_SUITE_P(
    Table, DashOptionsTest,
    ::testing::Values(
        OptionCase{"Nothing", {}, nullptr, {}, std::nullopt, false, false, ""},
        OptionCase{"PlainRun", kFullAutoRun, nullptr, kFullAutoRun, std::nullopt, false, false, ""},
        OptionCase{"DeadlineFirst", {"--deadline", "30", "1", "FULLAUTO"}, nullptr, kFullAutoRun, 30, false, false, ""},
        OptionCase{"DeadlineLast", {"1", "FULLAUTO", "--deadline", "30"}, nullptr, kFullAutoRun, 30, false, false, ""},
        OptionCase{"DeadlineBetween", {"1", "--deadline=7", "FULLAUTO"}, nullptr, kFullAutoRun, 7, false, false, ""},
        OptionCase{"OtherWordsStay", {"1", "AUTO", "REG=W=", "--deadline", "5", "SetSN=70000"}, nullptr,
                   {"1", "AUTO", "REG=W=", "SetSN=70000"}, 5, false, false, ""},
        OptionCase{"LeadingZeros", {"--deadline", "007"}, nullptr, {}, 7, false, false, ""},
        OptionCase{"Largest", {"--deadline", "86400"}, nullptr, {}, 86400, false, false, ""},
        OptionCase{"FromTheEnvironment", kFullAutoRun, "45", kFullAutoRun, 45, false, false, ""},
        OptionCase{"OptionWinsOverEnvironment", {"--deadline", "9", "1", "FULLAUTO"}, "45", kFullAutoRun, 9, false,
                   false, ""},
        OptionCase{"OptionWinsOverABadVariable", {"--deadline", "9"}, "soon", {}, 9, false, false, ""},
        OptionCase{"EmptyVariableIsNone", kFullAutoRun, "", kFullAutoRun, std::nullopt, false, false, ""},
        OptionCase{"Help", {"--help"}, nullptr, {}, std::nullopt, true, false, ""},
        OptionCase{"ListAnywhere", {"1", "--list"}, nullptr, {"1"}, std::nullopt, false, true, ""},
        OptionCase{"LoneDashEndsOptions", {"--", "--deadline"}, nullptr, {"--deadline"}, std::nullopt, false,
                   false, ""},
        OptionCase{"Missing", {"1", "FULLAUTO", "--deadline"}, nullptr, {}, std::nullopt, false, false,
                   "wants a number of seconds"},
        OptionCase{"Zero", {"--deadline", "0"}, nullptr, {}, std::nullopt, false, false, "\"0\""},
        OptionCase{"Negative", {"--deadline", "-5"}, nullptr, {}, std::nullopt, false, false, "\"-5\""},
        OptionCase{"Signed", {"--deadline", "+5"}, nullptr, {}, std::nullopt, false, false, "\"+5\""},
        OptionCase{"Fraction", {"--deadline", "2.5"}, nullptr, {}, std::nullopt, false, false, "\"2.5\""},
        OptionCase{"Unit", {"--deadline", "30s"}, nullptr, {}, std::nullopt, false, false, "\"30s\""},
        OptionCase{"Spaces", {"--deadline", " 30"}, nullptr, {}, std::nullopt, false, false, "\" 30\""},
        OptionCase{"Empty", {"--deadline="}, nullptr, {}, std::nullopt, false, false, "\"\""},
        OptionCase{"TooLarge", {"--deadline", "86401"}, nullptr, {}, std::nullopt, false, false, "86400"},
        OptionCase{"BeyondThirtyTwoBits", {"--deadline", "99999999999"}, nullptr, {}, std::nullopt, false, false,
                   "\"99999999999\""},
        OptionCase{"BadVariable", kFullAutoRun, "soon", {}, std::nullopt, false, false, "ISP_DEADLINE"},
        OptionCase{"NegativeVariable", kFullAutoRun, "-1", {}, std::nullopt, false, false, "ISP_DEADLINE"},
        OptionCase{"Unknown", {"1", "AUTO", "--dedline", "5"}, nullptr, {}, std::nullopt, false, false,
                   "unknown option --dedline"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// --version and --json stand anywhere and leave the other words alone.
TEST(DashOptions, VersionAndJsonAreTakenOut) {
  // In the last row the word stands behind "--", which ends the options, so json stays false.
  const struct {
    std::vector<std::string> args;
    bool version;
    bool json;
  } cases[] = {
      {{"--version"}, true, false},
      {{"1", "AUTO", "--json"}, false, true},
      {{"--json", "1", "AUTO", "REG=W="}, false, true},
      {{"--", "--json"}, false, false},
  };
  for (const auto& c : cases) {
    const DashOptions options = TakeDashOptions(c.args, nullptr);
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.json, c.json);
    // Where json was taken, the word may not remain in args. Where json is false the check lets it
    // through, as for "--json" kept behind "--".
    for (const std::string& word : options.args) EXPECT_TRUE(word != "--json" || !c.json) << word;
  }
  // A misspelt option is refused by name even after ordinary words; it is not passed on as one of
  // them.
  EXPECT_NE(TakeDashOptions({"1", "AUTO", "--jsn"}, nullptr).error.find("unknown option --jsn"), std::string::npos);
}

// The port number and mode word are read from what is left.
TEST(DashOptions, PortAndModeWordAreReadAfterTheOptions) {
  // The options go first because ParseCommandLine is given only what is left, here "1" and
  // "FULLAUTO". The "1" becomes COM1, and FULLAUTO sets both AutoMode and FullAuto.
  const DashOptions options = TakeDashOptions({"--deadline", "30", "1", "FULLAUTO"}, nullptr);
  const CommandLine line = ParseCommandLine(options.args);
  EXPECT_TRUE(line.AutoMode);
  EXPECT_TRUE(line.FullAuto);
  EXPECT_EQ(line.portName, "COM1");
}

}  // namespace
}  // namespace isp
