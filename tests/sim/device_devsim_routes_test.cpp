// SPDX-License-Identifier: GPL-2.0-or-later
// isp-devsim's command line for whole devices: the type as the base, the
// listening attempt, card address, serial record, region presets, switch-on
// greeting, and the packages of the tool's package set the device may hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devsim_options.h"
#include "support/devsim_arguments.h"
#include "support/package_files.h"
#include "support/temp_dir.h"

namespace isp::sim {
namespace {

TEST(DeviceDevsimRoutes, TheTypeIsTheBaseWhateverTheOrderOfOptions) {
  // Type 1: its program at 4800, its boot loader at 9600 when restarted.
  const DevsimSettings panel = ParseDevsim({"--seed", "3", "--type", "1"});
  ASSERT_TRUE(panel.error.empty()) << panel.error;
  EXPECT_EQ(panel.device.start, StartMode::NormalFirmware);
  EXPECT_EQ(panel.device.firmwareSettings, (SerialSettings{4800, Parity::None}));
  EXPECT_EQ(panel.device.bootLoaderSettings, (SerialSettings{9600, Parity::None}));
  EXPECT_EQ(panel.device.faults.seed, 3u);

  // Type 81 is switched on announcing at 4800; explicit options still win.
  const DevsimSettings keypad = ParseDevsim({"--rate", "9600", "--type", "81"});
  ASSERT_TRUE(keypad.error.empty()) << keypad.error;
  EXPECT_EQ(keypad.device.start, StartMode::BootLoader);
  EXPECT_EQ(keypad.device.greeting, EntryStyle::Announce);
  EXPECT_EQ(keypad.device.bootLoaderSettings.baud, 9600u);

  const DevsimSettings told = ParseDevsim({"--type", "81", "--start", "program", "--greeting", "prompt"});
  EXPECT_EQ(told.device.start, StartMode::NormalFirmware);
  EXPECT_EQ(told.device.greeting, EntryStyle::Prompt);

  // Without a type: the plain device of before, in ISP mode at 19200.
  const DevsimSettings plain = ParseDevsim({});
  EXPECT_EQ(plain.device.start, StartMode::BootLoader);
  EXPECT_EQ(plain.device.bootLoaderSettings, (SerialSettings{19200, Parity::None}));
}

TEST(DeviceDevsimRoutes, ListeningAttemptPicksTheLineOfThatAttempt) {
  struct Case {
    std::string type;
    std::string attempt;
    SerialSettings line;
  };
  for (const Case& c :
       {Case{"92", "1", {19200, Parity::Even}}, Case{"92", "2", {4800, Parity::Even}},
        Case{"3", "5", {1200, Parity::None}}, Case{"135", "2", {115200, Parity::None}},
        Case{"49", "2", {19200, Parity::None}}}) {
    const DevsimSettings s = ParseDevsim({"--listen-attempt", c.attempt, "--type", c.type});
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.device.firmwareSettings, c.line) << c.type << " " << c.attempt;
  }
}

TEST(DeviceDevsimRoutes, CardSerialRegionAndTimingOptionsReachTheDevice) {
  const DevsimSettings s =
      ParseDevsim({"--type", "118", "--card-address", "15", "--card-garbage", "--serial", "70000",
             "--serial-key", "DEADBEEF", "--serial-changing", "--region", "G", "--greet-every",
             "250", "--challenge-every", "100", "--self-update-ms", "4000"});
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.cardAddress, 15);
  EXPECT_TRUE(s.device.cardAnswersGarbage);
  EXPECT_EQ(s.device.serialNumber, 70000u);
  EXPECT_EQ(s.device.serialKey, 0xDEADBEEFu);
  EXPECT_TRUE(s.device.serialRecordChanges);
  EXPECT_EQ(s.device.regionRegisters,
            (std::array<uint8_t, 8>{0x00, 0x00, 0xFC, 0xFF, 0x07, 0, 0, 0}));
  EXPECT_EQ(s.device.timing.greetingRepeatUs, 250'000u);
  EXPECT_EQ(s.device.timing.challengeRepeatUs, 100'000u);
  EXPECT_EQ(s.device.timing.selfUpdateUs, 4'000'000u);

  const std::vector<std::pair<std::string, std::array<uint8_t, 8>>> regions{
      {"W", {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"B", {0xFE, 0xFF, 0x03, 0, 0, 0, 0, 0}},
      {"Y", {0, 0, 0, 0, 0xF8, 0xFF, 0x7F, 0}},
      {"0102030405060708", {1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const auto& [text, registers] : regions) {
    EXPECT_EQ(ParseDevsim({"--region", text}).device.regionRegisters, registers) << text;
  }
}

TEST(DeviceDevsimRoutes, BadValuesSayWhy) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--card-address", "16"}, "bad value \"16\" for --card-address"},
      {{"--serial", "16777216"}, "bad value \"16777216\" for --serial"},
      {{"--serial-key", "1234"}, "bad value \"1234\" for --serial-key"},
      {{"--region", "X"}, "bad value \"X\" for --region"},
      {{"--region", "01000000000000"}, "bad value \"01000000000000\" for --region"},
      {{"--greeting", "shout"}, "bad value \"shout\" for --greeting"},
      {{"--type", "1", "--listen-attempt", "2"}, "bad value \"2\" for --listen-attempt"},
      {{"--type", "92", "--listen-attempt", "0"}, "bad value \"0\" for --listen-attempt"},
      {{"--known-in", "/nonexistent/isp"}, "cannot read package 1 of /nonexistent/isp"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(ParseDevsim(args).error, error);
}

TEST(DeviceDevsimRoutes, KnownInTakesThePackagesOfTheDevicesFamily) {
  const std::vector<uint8_t> p448a =
      isp::test::MakePackageData(Family::P448, isp::test::Kind3(53), 1);
  const std::vector<uint8_t> b256 =
      isp::test::MakePackageData(Family::B256, isp::test::Kind3(81), 2);
  const std::vector<uint8_t> p448b =
      isp::test::MakePackageData(Family::P448, isp::test::Kind3(53, "1.24"), 3);
  isp::test::TempDir dir;
  const std::string path = (dir.path() / "isp-demo").string();
  isp::test::WriteExecutable(
      path, {isp::test::Seal(p448a), isp::test::Seal(b256), isp::test::Seal(p448b)});

  const DevsimSettings s = ParseDevsim({"--type", "53", "--family", "P448", "--known-in", path});
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.knownPackages, (std::vector<std::vector<uint8_t>>{p448a, p448b}));
}

}  // namespace
}  // namespace isp::sim
