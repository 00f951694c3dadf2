// SPDX-License-Identifier: GPL-2.0-or-later
// isp-devsim's options for the link framings and the USB serial devices, and
// the devices the types of those routes make.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device_routes.h"
#include "sim/devsim_options.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {


// One row of expectations. The rows are filled by position, so the two line settings, program
// first, must keep their order.
struct TypeCase {
  uint16_t type;
  SerialSettings program;
  SerialSettings bootLoader;
  EntryStyle switchOnGreeting;
  bool restartUnacknowledged;
};

class DevsimLinkTypes : public testing::TestWithParam<TypeCase> {};

// Only the type is given, so the values checked are the ones it brings along. The last two
// expectations are the same for every row: a relayed connection, and a port that returns.
TEST_P(DevsimLinkTypes, TypeMakesItsDevice) {
  const TypeCase& c = GetParam();
  const DevsimSettings s = ParseDevsimArguments({"--type", std::to_string(c.type)}, "/dev");
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.device.start, StartMode::NormalFirmware);
  EXPECT_EQ(s.device.firmwareSettings, c.program);
  EXPECT_EQ(s.device.bootLoaderSettings, c.bootLoader);
  EXPECT_EQ(s.device.greeting, c.switchOnGreeting);
  EXPECT_EQ(s.device.restartUnacknowledged, c.restartUnacknowledged);
  EXPECT_FALSE(s.device.directConnection);
  EXPECT_TRUE(s.device.portComesBack);
}

// Type 43 is the one row that expects its restart to go unacknowledged.
INSTANTIATE_TEST_SUITE_P(
    Routes, DevsimLinkTypes,
    testing::Values(TypeCase{24, k57600, k57600, EntryStyle::Prompt, false},
                    TypeCase{86, k57600, k57600, EntryStyle::Prompt, false},
                    TypeCase{94, k115200, k115200, EntryStyle::Announce, false},
                    TypeCase{95, k115200, k115200, EntryStyle::Announce, false},
                    TypeCase{129, k115200, k115200, EntryStyle::Announce, false},
                    TypeCase{43, k115200, k115200, EntryStyle::Quiet, true},
                    TypeCase{87, k115200, k115200, EntryStyle::Quiet, false},
                    TypeCase{96, k115200, k115200, EntryStyle::Quiet, false},
                    TypeCase{98, k115200, k115200, EntryStyle::Quiet, false},
                    TypeCase{130, k115200, k115200, EntryStyle::Quiet, false}));

TEST(DevsimLinkOptions, DirectConnectionAwayTimeAndTheNameAfterwards) {
  // The flag stands before the type on purpose: applying the type's defaults must not wipe it out.
  const DevsimSettings relay = ParseDevsimArguments({"--direct", "--type", "95"}, "/dev");
  ASSERT_TRUE(relay.error.empty()) << relay.error;
  EXPECT_TRUE(relay.device.directConnection);

  const DevsimSettings usb = ParseDevsimArguments(
      {"--type", "87", "--away-ms", "250", "--never-back", "--com", "3", "--back-as", "5"},
      "/tmp/aliases");
  ASSERT_TRUE(usb.error.empty()) << usb.error;
  // Milliseconds on the command line become microseconds in the settings, so 250 gives 250'000.
  // The away time is kept even though the port is told never to return.
  EXPECT_EQ(usb.device.timing.reenumerationUs, 250'000u);
  EXPECT_FALSE(usb.device.portComesBack);
  EXPECT_EQ(usb.frontEnd.aliasName, "COM3");
  EXPECT_EQ(usb.frontEnd.aliasNameAfterReenumeration, "COM5");

  const DevsimSettings same = ParseDevsimArguments({"--type", "87", "--com", "3"}, "/tmp/aliases");
  // Without --back-as the second name stays empty, and the away time is the default of 1.5 s.
  EXPECT_TRUE(same.frontEnd.aliasNameAfterReenumeration.empty());
  EXPECT_EQ(same.device.timing.reenumerationUs, 1'500'000u);
}

TEST(DevsimLinkOptions, BadValuesSayWhyAndHelpListsTheOptions) {
  EXPECT_EQ(ParseDevsimArguments({"--back-as", "5"}, "/dev").error, "--back-as needs --com");
  // A valid --com is given so that the error is about the value 0 and not about the missing
  // option.
  EXPECT_EQ(ParseDevsimArguments({"--com", "1", "--back-as", "0"}, "/dev").error,
            "bad value \"0\" for --back-as");
  EXPECT_EQ(ParseDevsimArguments({"--away-ms", "soon"}, "/dev").error,
            "bad value \"soon\" for --away-ms");
  for (const std::string entry : {"bare-key", "sequence", "usb-message"}) {
    // Only acceptance of the word is checked here, not which entry mode it selects.
    EXPECT_TRUE(ParseDevsimArguments({"--entry", entry}, "/dev").error.empty()) << entry;
  }
  const std::string usage = DevsimUsage();
  for (const char* option : {"--direct", "--away-ms", "--never-back", "--back-as", "usb-message"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace isp::sim
