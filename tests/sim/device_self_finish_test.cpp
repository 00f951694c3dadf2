// SPDX-License-Identifier: GPL-2.0-or-later
// Devices that finish an update alone: after the restart that follows a
// write they are deaf while they copy, then say their word ("run", "rdy" or
// nothing) and either run their program, which the tool enters again, or
// greet from their boot loader as at switch-on until the tool speaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device_routes.h"
#include "sim/support/device_fixture.h"
#include "sim/support/entry_bytes.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::Ack;
using scripted::Bytes;
using scripted::Concat;
using scripted::DeviceFixture;
using scripted::Ff;
using scripted::HandFrame;
using scripted::MessageOf;
using scripted::ScriptedLine;
using scripted::SequenceOf;
using scripted::Text;
using scripted::Wake;

constexpr uint64_t kSelfUpdateUs = 3'000'000;

struct FinishCase {
  uint16_t type;
  std::string word;       // said once finished
  SerialSettings wordAt;  // its rate
  // Then: the program's entry bytes and what its boot loader says to them,
  // or (no bytes) the boot loader's repeated greeting.
  Bytes entry;
  SerialSettings entryAt;
  std::string greeting;
  SerialSettings greetingAt;
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << "type " << c.type; }

class DeviceSelfFinishTest : public testing::TestWithParam<FinishCase>, protected DeviceFixture {};

TEST_P(DeviceSelfFinishTest, SaysItsWordThenIsMetAgain) {
  const FinishCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::B64;
  options.start = StartMode::BootLoader;
  Make(options);
  KeyExchange(0x11223344);
  Bytes write{'#', 0x00, static_cast<uint8_t>((0x8000 + 20 * 128) >> 8),
              static_cast<uint8_t>(20 * 128)};
  write.resize(write.size() + 128, 0x5A);
  ASSERT_EQ(Command(write), Ack());
  Line().Deliver(HandFrame({0xF4}, Tool()));
  Line().Advance(100'000);
  ASSERT_EQ(Line().TakeSent(), Ack());

  // Deaf while it finishes.
  Line().Deliver(c.entry.empty() ? Text("Start ISP mode\r\n") : c.entry, c.entryAt);
  Line().Advance(kSelfUpdateUs - 200'000);
  EXPECT_TRUE(Line().TakeSent().empty());
  EXPECT_EQ(Device().Mode(), DeviceMode::Off);

  Line().Advance(200'000);
  const std::vector<ScriptedLine::SentByte> sent = Line().Sent();
  const std::string said = Line().TakeText();
  ASSERT_EQ(said.substr(0, c.word.size()), c.word);
  for (std::size_t i = 0; i < c.word.size(); ++i) {
    EXPECT_EQ(sent[sent.size() - said.size() + i].settings, c.wordAt);
  }
  EXPECT_EQ(Device().Counters().selfUpdates, 1u);

  if (!c.entry.empty()) {
    // Its program runs again and is entered as before.
    EXPECT_EQ(said, c.word);
    EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware);
    Line().Deliver(c.entry, c.entryAt);
    Line().Advance(1'000'000);
    EXPECT_EQ(Line().TakeText().substr(0, c.greeting.size()), c.greeting);
    EXPECT_EQ(Line().Sent().back().settings, c.greetingAt);
    EXPECT_EQ(Device().Mode(), DeviceMode::BootLoader);
    return;
  }
  // Its boot loader greets as at switch-on, again and again until heard.
  EXPECT_EQ(said, c.word + c.greeting);
  Line().Advance(1'000'000);
  EXPECT_EQ(Line().TakeText(), c.greeting + c.greeting);
  EXPECT_EQ(Line().Sent().back().settings, c.greetingAt);
  EXPECT_EQ(Device().Mode(), DeviceMode::BootLoader);
}

std::vector<FinishCase> FinishCases() {
  const std::string announcement = "????????";
  std::vector<FinishCase> cases{
      {102, "run", N(115200), Concat({Wake(), {0x9A, 0x0E}}), N(115200), "?", N(115200)},
      {123, "run", N(115200), Concat({Wake(), {0x9A, 0x0E}}), N(115200), "?", N(115200)},
      {116, "", {}, MessageOf(116), N(115200), "ISP READY", N(115200)},
      {99, "rdy", N(19200), {}, N(19200), "?", N(19200)},
  };
  for (const uint16_t type : {119, 120, 121, 122, 124, 125, 136, 150}) {
    cases.push_back({type, "run", N(115200), Concat({Ff(256), SequenceOf(type)}), N(9600),
                     announcement, N(115200)});
  }
  for (const uint16_t type : {26, 160, 146, 147, 148, 152, 153, 157, 158}) {
    cases.push_back({type, "rdy", N(115200), {}, N(115200), announcement, N(115200)});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Types, DeviceSelfFinishTest, testing::ValuesIn(FinishCases()),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// Only a restart after a write sends it off to finish alone.
TEST(DeviceSelfFinish, ARestartWithoutAWriteRunsTheProgramAtOnce) {
  DeviceFixture fixture;
  DeviceOptions options = DeviceOptionsForType(120);
  options.start = StartMode::BootLoader;
  fixture.Make(options);
  fixture.KeyExchange(0x01020304);
  ASSERT_EQ(fixture.Command({0xF4}), Ack());
  fixture.Line().Advance(kSelfUpdateUs + 500'000);
  EXPECT_EQ(fixture.Line().TakeText(), "");
  EXPECT_EQ(fixture.Device().Mode(), DeviceMode::NormalFirmware);
  EXPECT_EQ(fixture.Device().Counters().selfUpdates, 0u);
}

}  // namespace
}  // namespace isp::sim
