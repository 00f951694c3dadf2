// SPDX-License-Identifier: GPL-2.0-or-later
// Programs entered by wake-up, key and entry word: the panels (word low byte
// first at 4800), the speed-hunted modules (answering at 28800) and the
// keypads keyed over rates and parities (word high byte first, answered
// without parity). The tool's bytes are written out here by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::KeyOf;
using scripted::ScriptedLine;

constexpr SerialSettings E(uint32_t baud) { return {baud, Parity::Even}; }

// Eight 0xFF, the key, then the two word bytes as the case writes them.
std::vector<uint8_t> Request(const std::vector<uint8_t>& key, std::vector<uint8_t> word) {
  std::vector<uint8_t> bytes(8, 0xFF);
  bytes.reserve(bytes.size() + key.size() + word.size());
  bytes.insert(bytes.end(), key.begin(), key.end());
  bytes.insert(bytes.end(), word.begin(), word.end());
  return bytes;
}

struct KeyCase {
  std::string name;
  uint16_t type;
  SerialSettings listening;  // the program's line
  SerialSettings sentAt;     // the tool's line
  uint16_t keyOf;            // whose key the tool sends
  std::vector<uint8_t> word;
  std::optional<uint32_t> answerBaud;  // "?" without parity at this rate; none: silence
  uint32_t atLeastUs = 0;              // the tool reopens its port meanwhile
};

class DeviceKeyedEntryTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DeviceKeyedEntryTest, AnswersItsKeyAndWordOnItsLineOnly) {
  const KeyCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::P448;
  options.firmwareSettings = c.listening;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ASSERT_NE(device, nullptr);
  ScriptedLine line(*device);
  line.Settle();
  ASSERT_TRUE(line.TakeSent().empty()) << "a program says nothing unasked";
  ASSERT_FALSE(KeyOf(c.keyOf).empty());

  line.Deliver(Request(KeyOf(c.keyOf), c.word), c.sentAt);
  const uint64_t heardUs = line.NowUs();
  line.Settle();
  const std::vector<uint8_t> answer = line.TakeSent();
  if (!c.answerBaud) {
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(device->Mode(), DeviceMode::NormalFirmware);
    EXPECT_EQ(device->Counters().entries, 0u);
    return;
  }
  ASSERT_EQ(answer, std::vector<uint8_t>{'?'});
  const ScriptedLine::SentByte& prompt = line.Sent().back();
  EXPECT_EQ(prompt.settings, N(*c.answerBaud));
  EXPECT_GE(prompt.timeUs - heardUs, c.atLeastUs);
  EXPECT_LE(prompt.timeUs - heardUs, 1'000'000u);  // within the tool's prompt wait
  EXPECT_EQ(device->Mode(), DeviceMode::BootLoader);

  // The boot loader goes on at that line.
  line.Deliver(std::string("Start ISP mode\r\n"));
  line.Settle();
  EXPECT_EQ(line.TakeText(), "ISP-Ready");
}

INSTANTIATE_TEST_SUITE_P(
    Routes, DeviceKeyedEntryTest,
    testing::Values(
        // Panels: B2 FF at 4800, answered at 4800.
        KeyCase{"Panel1", 1, N(4800), N(4800), 1, {0xB2, 0xFF}, 4800},
        KeyCase{"Panel58", 58, N(4800), N(4800), 58, {0xB2, 0xFF}, 4800},
        KeyCase{"Panel1WordHighFirst", 1, N(4800), N(4800), 1, {0xFF, 0xB2}, std::nullopt},
        KeyCase{"Panel58HearsNotTheKeyOf1", 58, N(4800), N(4800), 1, {0xB2, 0xFF}, std::nullopt},
        KeyCase{"Panel1At9600", 1, N(4800), N(9600), 1, {0xB2, 0xFF}, std::nullopt},
        // Speed hunting: F3 FF at the rate the program listens on; "?" at 28800.
        KeyCase{"Hunted3At19200", 3, N(19200), N(19200), 3, {0xF3, 0xFF}, 28800},
        KeyCase{"Hunted3At2400", 3, N(2400), N(2400), 3, {0xF3, 0xFF}, 28800},
        KeyCase{"Hunted8At1200", 8, N(1200), N(1200), 8, {0xF3, 0xFF}, 28800},
        KeyCase{"Hunted8HearsNotTheKeyOf3", 8, N(4800), N(4800), 3, {0xF3, 0xFF}, std::nullopt},
        KeyCase{"Hunted3ListeningElsewhere", 3, N(9600), N(19200), 3, {0xF3, 0xFF}, std::nullopt},
        // Keyed entry: word high byte first, "?" without parity at the same rate.
        KeyCase{"Keypad21", 21, N(4800), N(4800), 21, {0xDB, 0x00}, 4800},
        KeyCase{"Keypad21WordLowFirst", 21, N(4800), N(4800), 21, {0x00, 0xDB}, std::nullopt},
        KeyCase{"Keypad52", 52, N(4800), N(4800), 52, {0xDB, 0x00}, 4800},
        KeyCase{"Keypad22", 22, N(38400), N(38400), 22, {0xC0, 0x00}, 38400},
        KeyCase{
            "Keypad23HearsNotTheKeyOf22", 23, N(38400), N(38400), 22, {0xC0, 0x00}, std::nullopt},
        KeyCase{"Module65", 65, N(9600), N(9600), 65, {0xFF, 0xB2}, 9600},
        KeyCase{"Keypad49First", 49, N(4800), N(4800), 49, {0xDB, 0x00}, 4800},
        KeyCase{"Keypad49Second", 49, N(19200), N(19200), 49, {0xC9, 0x00}, 19200},
        KeyCase{"Keypad49WordOfTheOtherLine", 49, N(4800), N(4800), 49, {0xC9, 0x00}, std::nullopt},
        KeyCase{"Keypad92EvenParity", 92, E(19200), E(19200), 92, {0xC9, 0x00}, 19200, 120'000},
        KeyCase{"Keypad92SecondAttempt", 92, E(4800), E(4800), 92, {0xDB, 0x00}, 4800, 120'000},
        KeyCase{"Keypad92NotHeardWithoutParity",
                92,
                E(19200),
                N(19200),
                92,
                {0xC9, 0x00},
                std::nullopt},
        KeyCase{"Module35", 35, N(115200), N(115200), 35, {0x9A, 0x0E}, 115200}),
    [](const auto& info) { return info.param.name; });

// The operator's attempt list for type 92: 19200 with even parity, then 4800.
// A keypad listening on the second line stays silent to the first attempt.
TEST(DeviceKeyedEntry, Type92OnTheSecondLineAnswersOnlyTheSecondAttempt) {
  DeviceOptions options = DeviceOptionsForType(92);
  EXPECT_EQ(options.firmwareSettings, E(19200));
  options.firmwareSettings = E(4800);
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Deliver(Request(KeyOf(92), {0xC9, 0x00}), E(19200));
  line.Advance(1'800'000);
  EXPECT_TRUE(line.TakeSent().empty());
  EXPECT_GT(line.NotHeard(), 0u);
  line.Deliver(Request(KeyOf(92), {0xDB, 0x00}), E(4800));
  line.Settle();
  EXPECT_EQ(line.TakeText(), "?");
  EXPECT_EQ(line.Sent().back().settings, N(4800));
}

// Noise and a broken-off burst before the request do no harm; a key without
// the whole burst is no request.
TEST(DeviceKeyedEntry, OnlyTheWholeBurstThenKeyThenWordCounts) {
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(DeviceOptionsForType(21));
  ScriptedLine line(*device);
  std::vector<uint8_t> sevenFf(7, 0xFF);
  const std::vector<uint8_t> key = KeyOf(21);
  sevenFf.insert(sevenFf.end(), key.begin(), key.end());
  sevenFf.insert(sevenFf.end(), {0xDB, 0x00});
  line.Deliver(sevenFf, N(4800));
  line.Settle();
  EXPECT_TRUE(line.TakeSent().empty());
  line.Deliver(std::vector<uint8_t>{0x31, 0xFF, 0xFF, 0x00, 0x77}, N(4800));
  line.Deliver(Request(key, {0xDB, 0x00}), N(4800));
  line.Settle();
  EXPECT_EQ(line.TakeText(), "?");
  EXPECT_EQ(device->Counters().entries, 1u);
}

}  // namespace
}  // namespace isp::sim
