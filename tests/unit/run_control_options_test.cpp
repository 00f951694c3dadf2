// SPDX-License-Identifier: GPL-2.0-or-later
// The options that name the port, the one package to try and a run that only
// checks: how they are read, and the lines they make refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"
#include "app/option_checks.h"

namespace isp {
namespace {

struct RunOptionCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> port;
  std::optional<uint16_t> package;
  bool check;
  std::vector<std::string> rest;
  const char* errorPart;  // a part of the refusal, or empty when accepted
};

std::ostream& operator<<(std::ostream& out, const RunOptionCase& c) { return out << c.name; }

class RunOptionsTest : public ::testing::TestWithParam<RunOptionCase> {};

TEST_P(RunOptionsTest, Takes) {
  const RunOptionCase& c = GetParam();
  const DashOptions options = TakeDashOptions(c.args, nullptr);
  if (*c.errorPart != '\0') {
    EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
    return;
  }
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.port, c.port);
  EXPECT_EQ(options.package, c.package);
  EXPECT_EQ(options.check, c.check);
  EXPECT_EQ(options.args, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunOptionsTest,
    ::testing::Values(
        RunOptionCase{"PortPath", {"--port", "/dev/ttyUSB0", "AUTO"}, "/dev/ttyUSB0", std::nullopt, false, {"AUTO"}, ""},
        RunOptionCase{"PortAssigned", {"AUTO", "--port=COM3"}, "COM3", std::nullopt, false, {"AUTO"}, ""},
        RunOptionCase{"PortWithEquals", {"--port=/dev/serial/by-id/a=b"}, "/dev/serial/by-id/a=b", std::nullopt,
                      false, {}, ""},
        RunOptionCase{"PackageAndCheck", {"--package", "2", "1", "AUTO", "--check"}, std::nullopt, 2, true,
                      {"1", "AUTO"}, ""},
        RunOptionCase{"PackageAssigned", {"--package=007"}, std::nullopt, 7, false, {}, ""},
        RunOptionCase{"PortMissing", {"AUTO", "--port"}, std::nullopt, std::nullopt, false, {}, "--port wants a value"},
        RunOptionCase{"PortEmpty", {"--port=", "AUTO"}, std::nullopt, std::nullopt, false, {}, "device path"},
        RunOptionCase{"PackageZero", {"--package", "0"}, std::nullopt, std::nullopt, false, {}, "\"0\""},
        RunOptionCase{"PackageSigned", {"--package", "+1"}, std::nullopt, std::nullopt, false, {}, "\"+1\""},
        RunOptionCase{"PackageHuge", {"--package", "65536"}, std::nullopt, std::nullopt, false, {}, "\"65536\""},
        RunOptionCase{"PackageMissing", {"--package"}, std::nullopt, std::nullopt, false, {}, "wants a value"},
        RunOptionCase{"PortPrefixIsNoOption", {"--portable"}, std::nullopt, std::nullopt, false, {},
                      "unknown option --portable"}),
    [](const ::testing::TestParamInfo<RunOptionCase>& info) { return std::string(info.param.name); });

TEST(CommandLineWithPort, TheFirstParameterIsTheModeWord) {
  const CommandLine line = ParseCommandLineWithPort({"fullautodefault", "SetSN"}, "/dev/ttyUSB0");
  EXPECT_TRUE(line.portValid);
  EXPECT_EQ(line.portName, "/dev/ttyUSB0");
  EXPECT_TRUE(line.AutoMode);
  EXPECT_TRUE(line.FullAuto);
  EXPECT_TRUE(line.RestoreDefaults);
  const CommandLine alone = ParseCommandLineWithPort({}, "COM4");
  EXPECT_TRUE(alone.portValid);
  EXPECT_FALSE(alone.AutoMode);
}

TEST(PortlessModeWord, IsFoundWhereAModeWordFollowsNoPort) {
  const struct {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
      {{"COM3", "AUTO"}, true},  {{"/dev/ttyUSB0", "AUTO"}, true}, {{"0", "AUTO"}, true},
      {{"257", "auto"}, true},   {{"3", "AUTO"}, false},           {{"OVERWRITE", "x"}, false},
      {{"COM3"}, false},         {{}, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(!PortlessModeWordProblem(c.args, line).empty(), c.refused) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(AutomaticOnly, CheckAndPackageNeedAnAutomaticRunAndTheCheckWritesNothing) {
  const struct {
    std::vector<std::string> args;
    const char* errorPart;
  } cases[] = {
      {{"--check", "1", "AUTO"}, ""},
      {{"--package", "2", "1", "FULLAUTO"}, ""},
      {{"--check", "1"}, "--check needs an automatic run"},
      {{"--package", "1"}, "--package needs an automatic run"},
      {{"--check", "COM1", "AUTO"}, "--check needs an automatic run"},
      {{"--check", "1", "AUTODEFAULT"}, "AUTODEFAULT"},
      {{"--check", "1", "AUTO", "SetSN"}, "SetSN"},
      {{"--check", "1", "AUTO", "REG=W="}, "REG="},
  };
  for (const auto& c : cases) {
    const DashOptions options = TakeDashOptions(c.args, nullptr);
    ASSERT_EQ(options.error, "");
    const std::string problem = AutomaticOnlyProblem(options, ParseCommandLine(options.args), options.args);
    if (*c.errorPart == '\0') {
      EXPECT_EQ(problem, "") << c.args[0];
    } else {
      EXPECT_NE(problem.find(c.errorPart), std::string::npos) << problem;
    }
  }
}

TEST(PortOption, TakesPathsAndAliasesButNoClimbingAndNoSecondPort) {
  const CommandLine none = ParseCommandLine({"AUTO"});
  EXPECT_EQ(PortOptionProblem("/dev/ttyUSB0", "/dev", none), "");
  EXPECT_EQ(PortOptionProblem("/dev/serial/by-id/usb-Maker-if00", "/dev", none), "");
  EXPECT_EQ(PortOptionProblem("COM7", "/dev", none), "");
  EXPECT_EQ(PortOptionProblem("ttyS0", "/dev", none), "");
  EXPECT_NE(PortOptionProblem("/dev/../etc/shadow", "/dev", none), "");
  EXPECT_NE(PortOptionProblem("../ttyS0", "/dev", none), "");
  const CommandLine numbered = ParseCommandLine({"3", "AUTO"});
  EXPECT_NE(PortOptionProblem("/dev/ttyUSB0", "/dev", numbered).find("both name a port"), std::string::npos);
}

}  // namespace
}  // namespace isp
