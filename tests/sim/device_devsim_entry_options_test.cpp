// SPDX-License-Identifier: GPL-2.0-or-later
// isp-devsim's options for the remaining serial routes: which key or speed
// step the program listens for, when the operator starts the boot loader,
// the new entry and greeting words, and the help that lists them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devsim_options.h"
#include "support/devsim_arguments.h"

namespace isp::sim {
namespace {

TEST(DeviceDevsimEntryOptions, ListeningAttemptPicksTheKeyOrSpeedStep) {
  struct Case {
    std::string type;
    std::string attempt;
    SerialSettings line;
  };
  for (const Case& c :
       {Case{"19", "2", {4800, Parity::None}}, Case{"19", "3", {4800, Parity::None}},
        Case{"254", "3", {19200, Parity::None}}, Case{"255", "3", {4800, Parity::None}}}) {
    const DevsimSettings s = ParseDevsim({"--listen-attempt", c.attempt, "--type", c.type});
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.device.firmwareSettings, c.line) << c.type << " " << c.attempt;
    EXPECT_EQ(s.device.listenAttempt, std::stoi(c.attempt) - 1) << c.type << " " << c.attempt;
  }
  // By default the program listens for the first attempt the tool makes.
  const DevsimSettings plain = ParseDevsim({"--type", "255"});
  EXPECT_FALSE(plain.device.listenAttempt.has_value());
  EXPECT_EQ(plain.device.firmwareSettings, (SerialSettings{9600, Parity::None}));
  // Type 19 has three attempts, not four.
  EXPECT_EQ(ParseDevsim({"--type", "19", "--listen-attempt", "4"}).error,
            "bad value \"4\" for --listen-attempt");
}

TEST(DeviceDevsimEntryOptions, ServiceStartEntryAndGreetingWords) {
  const DevsimSettings s = ParseDevsim({"--type", "2", "--service-start-ms", "7500"});
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.timing.serviceStartUs, 7'500'000u);
  EXPECT_EQ(s.device.start, StartMode::NormalFirmware);
  EXPECT_EQ(ParseDevsim({"--type", "4"}).device.timing.serviceStartUs, 2'000'000u);

  struct Word {
    std::string text;
    EntryMode mode;
  };
  for (const Word& w :
       {Word{"operator", EntryMode::ByOperator}, Word{"burst", EntryMode::Burst},
        Word{"wake-request", EntryMode::WakeRequest}, Word{"key-frame", EntryMode::KeyFrame}}) {
    EXPECT_EQ(ParseDevsim({"--entry", w.text}).device.entry, w.mode) << w.text;
  }
  EXPECT_EQ(ParseDevsim({"--greeting", "announce2"}).device.greeting, EntryStyle::Announce2);
  EXPECT_EQ(ParseDevsim({"--greeting", "quiet"}).device.greeting, EntryStyle::Quiet);
  EXPECT_EQ(ParseDevsim({"--service-start-ms", "soon"}).error,
            "bad value \"soon\" for --service-start-ms");
}

TEST(DeviceDevsimEntryOptions, HelpListsTheNewChoices) {
  const std::string usage = DevsimUsage();
  for (const char* word : {"--service-start-ms", "operator", "burst", "wake-request", "key-frame",
                           "announce2", "quiet", "type 19's keys"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace isp::sim
