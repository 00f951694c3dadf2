// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated device running its program: entry keys after the wake-up
// burst, at the rate it listens on, and the defaults-restore exchange.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/support/device_fixture.h"
#include "sim/support/entry_bytes.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::Concat;
using scripted::DeviceFixture;
using scripted::KeyOf;
using scripted::Wake;

// Starts the device in its own program instead of the boot loader, listening with the given baud
// rate and parity. The family stays P448 whatever the type, so cases differ only in key, word and
// line settings.
DeviceOptions Running(uint16_t type, SerialSettings at) {
  DeviceOptions options;
  options.family = Family::P448;
  options.deviceType = type;
  options.start = StartMode::NormalFirmware;
  options.firmwareSettings = at;
  return options;
}

class DeviceEntryTest : public testing::Test, protected DeviceFixture {};

// Keeps the device's line settings apart from the sender's, so that a case can send a correct
// request at settings the device does not listen on.
struct KeyWordCase {
  SerialSettings listening;
  SerialSettings sentAt;
  std::vector<uint8_t> word;
  bool answered;
};

class DeviceKeyWordTest : public testing::TestWithParam<KeyWordCase>, protected DeviceFixture {};

// Sends wake-up, key and word in one piece, then lets the simulation settle before reading the
// answer. A refused request must leave the device in its program; an accepted one must move it
// into the boot loader, which then has to take text commands.
TEST_P(DeviceKeyWordTest, AnswersTheKeyAndItsRatesWordOnly) {
  const KeyWordCase& c = GetParam();
  Make(Running(12, c.listening));
  EXPECT_TRUE(Opening().empty());
  // Rules out an empty key, with which the cases expecting silence would pass for the wrong
  // reason.
  ASSERT_EQ(KeyOf(12).size(), 16u);
  Line().Deliver(Concat({Wake(), KeyOf(12), c.word}), c.sentAt);
  Line().Settle();
  const std::vector<uint8_t> answer = Line().TakeSent();
  if (c.answered) {
    EXPECT_EQ(answer, std::vector<uint8_t>{'?'});
    // Compares rate and parity together, so an answer at the right baud rate with a different
    // parity fails too.
    EXPECT_EQ(Line().Sent().back().settings, c.listening);
    EXPECT_EQ(Device().Mode(), DeviceMode::BootLoader);
    // The boot loader now takes over the line at the same rate.
    Line().Deliver(std::string("Start ISP mode\r\n"));
    Line().Settle();
    EXPECT_EQ(Line().TakeText(), "ISP-Ready");
  } else {
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware);
  }
}

// The word travels low byte first: 0x53, 0x66 stands for 0x6653 and is accepted at 19200 and 4800,
// while 9600 wants 0x49, 0x12. The last case sends a correct request without parity to a device
// listening with even parity, which must not hear it.
INSTANTIATE_TEST_SUITE_P(
    RatesAndWords, DeviceKeyWordTest,
    testing::Values(KeyWordCase{k19200, k19200, {0x53, 0x66}, true},
                    KeyWordCase{k9600, k9600, {0x49, 0x12}, true},
                    KeyWordCase{k4800, k4800, {0x53, 0x66}, true},
                    KeyWordCase{k19200, k9600, {0x53, 0x66}, false},   // not heard at that rate
                    KeyWordCase{k9600, k9600, {0x53, 0x66}, false},    // the word of another rate
                    KeyWordCase{k19200, k19200, {0x66, 0x53}, false},  // high byte first
                    KeyWordCase{k19200, k19200, {0x32, 0x98}, false},
                    KeyWordCase{k9600, k9600, {0x66, 0x30}, false},
                    KeyWordCase{{19200, Parity::Even}, k19200, {0x53, 0x66}, false}));

TEST_F(DeviceEntryTest, KeyNeedsTheWholeWakeUpAndTheDevicesOwnKey) {
  Make(Running(12, k19200));
  // One 0xFF short of the burst, with key and word both correct.
  Line().Deliver(Concat({std::vector<uint8_t>(7, 0xFF), KeyOf(12), {0x53, 0x66}}));
  std::vector<uint8_t> otherKey = KeyOf(12);
  // Flipping one bit of the last byte always gives a different key whose first 15 bytes still
  // match, so this fails if the comparison stops early.
  otherKey[15] ^= 0x20;
  Line().Deliver(Concat({Wake(), otherKey, {0x53, 0x66}}));
  Line().Deliver(Concat({Wake(), KeyOf(25), {0x53, 0x66}}));
  Line().Settle();
  // One check covers all three requests above: an answer to any of them would show up here.
  EXPECT_TRUE(Line().TakeSent().empty());
  // A noisy line before the burst does no harm.
  Line().Deliver(Concat({{0x12, 0xFF, 0x00}, Wake(), Wake(), KeyOf(12), {0x53, 0x66}}));
  Line().Settle();
  EXPECT_EQ(Line().TakeSent(), std::vector<uint8_t>{'?'});
  // The counter covers the whole test, so it also proves that none of the three refused requests
  // was counted as an entry.
  EXPECT_EQ(Device().Counters().entries, 1u);
}

// Type 29 takes a single speed byte after the key instead of a two-byte word. The byte has to fit
// the rate the device listens on: 3 at 9600, 12 at 4800, 0 at 19200. Whatever the request's rate,
// the prompt comes back at 19200.
TEST_F(DeviceEntryTest, SpeedByteEntryAnswersAt19200AfterASlowRequest) {
  struct Case {
    SerialSettings listening;
    uint8_t speed;
    bool answered;
  };
  for (const Case& c : {Case{k9600, 3, true}, Case{k4800, 12, true}, Case{k19200, 0, true},
                        Case{k19200, 3, false}, Case{k9600, 0, false}, Case{k9600, 7, false}}) {
    // A new device for each case, since an accepted entry leaves the old one in its boot loader,
    // where it no longer listens for keys.
    Make(Running(29, c.listening));
    Line().Deliver(Concat({Wake(), KeyOf(29), {c.speed}}));
    Line().Settle();
    const std::vector<uint8_t> answer = Line().TakeSent();
    if (!c.answered) {
      EXPECT_TRUE(answer.empty()) << c.listening.baud << " " << int{c.speed};
      // Nothing was sent in a refused case, so the checks on the last sent byte below must not be
      // reached.
      continue;
    }
    ASSERT_EQ(answer, std::vector<uint8_t>{'?'}) << c.listening.baud << " " << int{c.speed};
    EXPECT_EQ(Line().Sent().back().settings, k19200);
    // Speed byte 0 belongs to a request already made at 19200. The sender keeps its port settings
    // then, so no minimum delay is demanded.
    if (c.speed != 0) {
      // Late enough for the tool to have reopened its port at 19200.
      EXPECT_GE(Line().Sent().back().timeUs, 100'000u);
    }
  }
}

// The key is borrowed from type 12, because type 300 has none of its own to send.
TEST_F(DeviceEntryTest, TypesWithoutAnEntryIgnoreKeys) {
  Make(Running(300, k19200));
  Line().Deliver(Concat({Wake(), KeyOf(12), {0x53, 0x66}}));
  Line().Settle();
  EXPECT_TRUE(Line().TakeSent().empty());
  // Only switching it off and on into its boot loader reaches ISP mode.
  Device().PowerCycle(StartMode::BootLoader);
  Line().Settle();
  EXPECT_EQ(Line().TakeSent(), std::vector<uint8_t>{'?'});
}

// The exchange has two steps in a fixed order: the first line must be answered with "$8295" before
// the second line is accepted. The final reply is checked only at its start, its end and its
// minimum length.
TEST_F(DeviceEntryTest, RestoreExchangeAnswersTheQuotedLines) {
  for (SerialSettings at : {k19200, k9600}) {
    // A fresh device for each rate forgets the earlier exchange and starts its restore counter at
    // zero, which is why the count below is 1 in both passes.
    Make(Running(12, at));
    // The restore command alone is not taken.
    Line().Deliver(std::string("$8DBD128E\r\n"));
    Line().Settle();
    EXPECT_TRUE(Line().TakeSent().empty());

    // The second "$" has to start the line afresh. If the reader kept the text from the first one,
    // it would see "1$029D" and miss the request.
    Line().Deliver(std::string("xy$1$029D\r\n"));  // stray bytes and a stray "$" first
    Line().Settle();
    EXPECT_EQ(Line().TakeText(), "$8295\r\n");
    Line().Deliver(std::string("$8DBD128E\r\n"));
    Line().Settle();
    const std::string done = Line().TakeText();
    // Five characters are "$8F" plus the line end. Stopping here also keeps the substr calls below
    // from starting outside a shorter string.
    ASSERT_GE(done.size(), 5u);
    EXPECT_EQ(done.substr(0, 3), "$8F");
    EXPECT_EQ(done.substr(done.size() - 2), "\r\n");
    EXPECT_EQ(Device().Counters().restores, 1u);
  }
  // Not heard at another rate.
  Make(Running(12, k19200));
  Line().Deliver(std::vector<uint8_t>{'$', '0', '2', '9', 'D', '\r', '\n'}, k4800);
  Line().Settle();
  EXPECT_TRUE(Line().TakeSent().empty());
}

// Begins in the boot loader and leaves it with command 0xF4. The "?" at the end shows that the
// program was running again by then, because the key request is something the program answers.
TEST_F(DeviceEntryTest, AfterRestartTheProgramCanBeEnteredAgain) {
  DeviceOptions options = Running(12, k19200);
  options.start = StartMode::BootLoader;
  Make(options);
  EXPECT_EQ(Command({0xF4}), std::vector<uint8_t>{'+'});
  Line().Deliver(Concat({Wake(), KeyOf(12), {0x53, 0x66}}));
  Line().Settle();
  EXPECT_EQ(Line().TakeSent(), std::vector<uint8_t>{'?'});
  EXPECT_EQ(Device().Mode(), DeviceMode::BootLoader);
}

}  // namespace
}  // namespace isp::sim
