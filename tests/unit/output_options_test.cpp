// SPDX-License-Identifier: GPL-2.0-or-later
// The output options on the command line: --progress, --color, -q/--quiet,
// -v/--verbose and the short forms -h and -V, taken out wherever they stand
// and refused when their value is bad.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dash_options.h"

namespace isp {
namespace {

struct OutputOptionCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> rest;
  OutputOptions output;
  bool help;
  bool version;
  const char* errorPart;  // a part of the refusal; empty when accepted
};

std::ostream& operator<<(std::ostream& out, const OutputOptionCase& c) { return out << c.name; }

class OutputOptionTest : public ::testing::TestWithParam<OutputOptionCase> {};

TEST_P(OutputOptionTest, Takes) {
  const OutputOptionCase& c = GetParam();
  const DashOptions options = TakeDashOptions(c.args, nullptr);
  if (*c.errorPart != '\0') {
    EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
    return;
  }
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.args, c.rest);
  EXPECT_EQ(options.output.progress, c.output.progress);
  EXPECT_EQ(options.output.color, c.output.color);
  EXPECT_EQ(options.output.verbosity, c.output.verbosity);
  EXPECT_EQ(options.help, c.help);
  EXPECT_EQ(options.version, c.version);
}

const std::vector<std::string> kAutoRun = {"1", "AUTO"};
constexpr OutputOptions kDefault{};

INSTANTIATE_TEST_SUITE_P(
    Table, OutputOptionTest,
    ::testing::Values(
        OutputOptionCase{"Defaults", kAutoRun, kAutoRun, kDefault, false, false, ""},
        OutputOptionCase{"ProgressNever", {"1", "--progress=never", "AUTO"}, kAutoRun,
                         {When::Never, When::Auto, Verbosity::Normal}, false, false, ""},
        OutputOptionCase{"ProgressAlways", {"--progress=always"}, {}, {When::Always, When::Auto, Verbosity::Normal},
                         false, false, ""},
        OutputOptionCase{"ColorNever", {"--color=never", "1", "AUTO"}, kAutoRun,
                         {When::Auto, When::Never, Verbosity::Normal}, false, false, ""},
        OutputOptionCase{"TheLastColorWins", {"--color=never", "--color=always"}, {},
                         {When::Auto, When::Always, Verbosity::Normal}, false, false, ""},
        OutputOptionCase{"Quiet", {"1", "AUTO", "-q"}, kAutoRun, {When::Auto, When::Auto, Verbosity::Quiet}, false,
                         false, ""},
        OutputOptionCase{"QuietLong", {"--quiet", "1", "AUTO"}, kAutoRun, {When::Auto, When::Auto, Verbosity::Quiet},
                         false, false, ""},
        OutputOptionCase{"Verbose", {"-v", "1", "AUTO"}, kAutoRun, {When::Auto, When::Auto, Verbosity::Verbose}, false,
                         false, ""},
        OutputOptionCase{"VerboseTwice", {"-v", "--verbose"}, {}, {When::Auto, When::Auto, Verbosity::Verbose},
                         false, false, ""},
        OutputOptionCase{"ShortHelp", {"-h"}, {}, kDefault, true, false, ""},
        OutputOptionCase{"ShortVersion", {"-V"}, {}, kDefault, false, true, ""},
        OutputOptionCase{"AfterTheLoneDashAShortFormIsAWord", {"--", "-q"}, {"-q"}, kDefault, false, false, ""},
        OutputOptionCase{"OtherWordsStay", {"1", "AUTO", "REG=W=", "-q", "SetSN=7"}, {"1", "AUTO", "REG=W=", "SetSN=7"},
                         {When::Auto, When::Auto, Verbosity::Quiet}, false, false, ""},
        OutputOptionCase{"QuietAndVerbose", {"-q", "-v"}, {}, kDefault, false, false, "cannot both"},
        OutputOptionCase{"BadProgress", {"--progress=sometimes"}, {}, kDefault, false, false,
                         "--progress wants auto, always or never, not \"sometimes\""},
        OutputOptionCase{"EmptyColor", {"--color="}, {}, kDefault, false, false, "--color wants"},
        OutputOptionCase{"ColorWithoutValue", {"--color"}, {}, kDefault, false, false, "unknown option --color"},
        OutputOptionCase{"UpperCaseValue", {"--color=ALWAYS"}, {}, kDefault, false, false, "\"ALWAYS\""}));

}  // namespace
}  // namespace isp
