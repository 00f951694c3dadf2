// SPDX-License-Identifier: GPL-2.0-or-later
// The remaining serial types as they leave the factory and as the operator
// meets them: running the program on its line (or switched on in ISP mode
// where the program has no entry), the boot loader's greeting and rate when
// switched on in ISP mode, the boot loaders that only the operator starts,
// and the single "?" and fixed command of type 109.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/hand_frames.h"
#include "sim/support/scripted_line.h"
#include "support/boot_loader_greetings.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::Bytes;
using scripted::HandFrame;
using scripted::HandScrambler;
using scripted::ScriptedLine;
using scripted::Text;

// One row of the restart table. The first three fields are compared with the defaults from
// DeviceOptionsForType, the last two with what the device does after PowerCycle.
struct RestartCase {
  uint16_t type;
  StartMode start;
  SerialSettings program;  // the program's usual line
  SerialSettings restart;  // the boot loader switched on in ISP mode
  std::string greeting;    // what it says first there; empty: nothing until the start line
};

// Found by GoogleTest through the argument's type; a failing case then shows its type number
// instead of a dump of the struct's bytes.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << "type " << c.type; }

class DeviceRestartGreetingTest : public testing::TestWithParam<RestartCase> {};

TEST_P(DeviceRestartGreetingTest, SwitchedOnInIspModeItGreetsAtItsRestartRate) {
  const RestartCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::P448;
  // These two check the defaults themselves, before a device is made from them, so a wrong route
  // shows up apart from wrong behaviour.
  EXPECT_EQ(options.start, c.start);
  EXPECT_EQ(options.firmwareSettings, c.program);

  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ASSERT_NE(device, nullptr);
  ScriptedLine line(*device);
  line.Advance(100'000);
  // Whatever the device said before the restart is dropped, so that the greeting read below comes
  // from the restart alone. For 109 this matters, as it starts in its boot loader and prompts at
  // once.
  line.TakeSent();
  device->PowerCycle(StartMode::BootLoader);  // the operator's restart
  line.Advance(100'000);
  EXPECT_EQ(device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(device->Listening(), c.restart);
  const std::string greeting = line.TakeText();
  // The row for 116 has an empty greeting, yet the device says its ready word unasked. The early
  // return keeps it from both the greeting comparison and the start line.
  if (c.type == 116) {
    // Sent no start line: its ready word is its greeting.
    EXPECT_EQ(greeting, "ISP-Ready");
    return;
  }
  EXPECT_EQ(greeting, c.greeting);
  // A silent boot loader has sent nothing after the restart, so there is no last byte whose rate
  // could be checked.
  if (!greeting.empty()) {
    EXPECT_EQ(line.Sent().back().settings, c.restart);
  }
  // A boot loader with the single "?" or with no greeting is sent the start line and must give its
  // ready word. Those that announce themselves with eight question marks are not sent it here.
  if (c.greeting != kAnnouncement) {
    line.Deliver(Text("Start ISP mode\r\n"), c.restart);
    line.Advance(100'000);
    EXPECT_EQ(line.TakeText(), "ISP-Ready");
  }
}

std::vector<RestartCase> RestartCases() {
  using enum StartMode;
  // The columns are type, start mode, program rate, restart rate and greeting. Type 2, for
  // example, runs its program at 38400 but greets with "?" at 19200 after the restart.
  std::vector<RestartCase> cases{
      {2, NormalFirmware, N(38400), N(19200), kPrompt},
      {45, NormalFirmware, N(38400), N(19200), kPrompt},
      {4, NormalFirmware, N(9600), N(19200), kPrompt},
      {44, NormalFirmware, N(9600), N(19200), kPrompt},
      {110, NormalFirmware, N(9600), N(19200), kPrompt},
      {51, NormalFirmware, N(57600), N(19200), kPrompt},
      {117, NormalFirmware, N(115200), N(115200), ""},
      {5, NormalFirmware, N(19200), N(9600), kPrompt},
      {6, NormalFirmware, N(4800), N(9600), kPrompt},
      {57, NormalFirmware, N(4800), N(9600), kPrompt},
      {9, NormalFirmware, N(4800), N(9600), kPrompt},
      {13, NormalFirmware, N(19200), N(19200), kPrompt},
      {18, NormalFirmware, N(57600), N(19200), kPrompt},
      {19, NormalFirmware, N(4800), N(9600), kPrompt},
      {56, NormalFirmware, N(4800), N(9600), kPrompt},
      {104, NormalFirmware, N(4800), N(9600), kPrompt},
      {66, NormalFirmware, N(38400), N(9600), kPrompt},
      {254, NormalFirmware, N(4800), N(19200), kPrompt},
      {255, NormalFirmware, N(9600), N(9600), kPrompt},
      {46, NormalFirmware, N(38400), N(9600), kPrompt},
      {47, NormalFirmware, N(19200), N(9600), kPrompt},
      {48, NormalFirmware, N(19200), N(9600), kPrompt},
      {11, NormalFirmware, N(9600), N(19200), kPrompt},
      {7, NormalFirmware, N(4800), N(9600), kPrompt},
      {10, NormalFirmware, N(9600), N(19200), kPrompt},
      {63, NormalFirmware, N(115200), N(115200), kAnnouncement},
      {64, NormalFirmware, N(115200), N(115200), kAnnouncement},
      {17, NormalFirmware, N(57600), N(19200), kPrompt},
      {31, NormalFirmware, N(57600), N(19200), kPrompt},
      {32, NormalFirmware, N(57600), N(19200), kPrompt},
      {102, NormalFirmware, N(115200), N(115200), kPrompt},
      {123, NormalFirmware, N(115200), N(115200), kPrompt},
      {103, NormalFirmware, N(115200), N(115200), kPrompt},
      {127, NormalFirmware, N(115200), N(115200), kPrompt},
      {26, NormalFirmware, N(115200), N(115200), kAnnouncement},
      {160, NormalFirmware, N(115200), N(115200), kAnnouncement},
      {137, NormalFirmware, N(19200), N(115200), kAnnouncement},
      {157, NormalFirmware, N(38400), N(115200), kAnnouncement},
      {158, NormalFirmware, N(38400), N(115200), kAnnouncement},
      {161, NormalFirmware, N(38400), N(115200), kAnnouncement},
      {50, NormalFirmware, N(115200), N(115200), ""},
      {62, NormalFirmware, N(115200), N(115200), ""},
      {99, NormalFirmware, N(19200), N(19200), kPrompt},
      {116, NormalFirmware, N(115200), N(115200), ""},
      {109, BootLoader, N(19200), N(4800), kPrompt},
      {79, NormalFirmware, N(115200), N(115200), kAnnouncement},
      {91, NormalFirmware, N(9600), N(9600), kAnnouncement},
      {67, NormalFirmware, N(1200), N(115200), kAnnouncement},
      {89, NormalFirmware, N(1200), N(115200), kAnnouncement},
      {146, NormalFirmware, N(19200), N(115200), kAnnouncement},
      {152, NormalFirmware, N(19200), N(115200), kAnnouncement},
  };
  // Types that share all their other values are added by loop: these twelve run at 9600 and
  // announce themselves at 115200.
  for (const uint16_t type : {76, 77, 78, 111, 119, 120, 121, 122, 124, 125, 136, 150}) {
    cases.push_back({type, NormalFirmware, N(9600), N(115200), kAnnouncement});
  }
  for (const uint16_t type : {113, 128, 133}) {
    cases.push_back({type, NormalFirmware, N(115200), N(115200), kAnnouncement});
  }
  for (const uint16_t type : {90, 93, 112, 126, 132, 143, 149}) {
    cases.push_back({type, NormalFirmware, N(4800), N(4800), kAnnouncement});
  }
  return cases;
}

// The type number makes the test name, and names must be unique within an instantiation, so a type
// may stand in the table only once.
INSTANTIATE_TEST_SUITE_P(Types, DeviceRestartGreetingTest, testing::ValuesIn(RestartCases()),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// The operator runs the service functions (or power-cycles the device) after
// the tool's instruction: the boot loader then greets at the program's rate
// until the tool speaks.
struct OperatorCase {
  uint16_t type;
  SerialSettings at;
  std::string greeting;  // empty: it only answers the start line
};

void PrintTo(const OperatorCase& c, std::ostream* os) { *os << "type " << c.type; }

class DeviceOperatorStartTest : public testing::TestWithParam<OperatorCase> {};

TEST_P(DeviceOperatorStartTest, TheBootLoaderRunsOnceTheOperatorHasStartedIt) {
  const OperatorCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::P448;
  // Moves the operator's start to 5 s after switch-on, which leaves room to check the silence of
  // the program and its deafness to the start line before it.
  options.timing.serviceStartUs = 5'000'000;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Advance(4'900'000);
  EXPECT_TRUE(line.TakeSent().empty());
  EXPECT_EQ(device->Mode(), DeviceMode::NormalFirmware);
  line.Deliver(Text("Start ISP mode\r\n"), c.at);
  line.Advance(50'000);
  EXPECT_TRUE(line.TakeSent().empty()) << "the program does not answer the start line";

  // The clock is now a little past 6.05 s. Greetings fall at 5.0, 5.5 and 6.0 s and the next is
  // due at 6.5 s, so there must be exactly three.
  line.Advance(1'100'000);  // past the operator's start, twice the repetition
  EXPECT_EQ(device->Mode(), DeviceMode::BootLoader);
  // The rate is the program's, not that of the restart table: type 2 greets here at 38400 and
  // there at 19200. Type 51 even changes its greeting, from the single "?" to the announcement.
  EXPECT_EQ(device->Listening(), c.at);
  const std::string greetings = line.TakeText();
  if (c.greeting.empty()) {
    EXPECT_EQ(greetings, "");
  } else {
    EXPECT_EQ(greetings, c.greeting + c.greeting + c.greeting);  // at 5.0, 5.5 and 6.0 s
    EXPECT_GE(line.Sent().front().timeUs, 5'000'000u);
  }
  // A boot loader that announces itself is answered with a key request scrambled under the opening
  // key, and its reply is eight bytes long. The others take the plain start line.
  if (c.greeting == kAnnouncement) {
    HandScrambler tool{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};
    line.Deliver(HandFrame({0x5A, 0x11, 0x22, 0x33, '?', '?', '?', '?'}, tool), c.at);
    line.Advance(100'000);
    EXPECT_EQ(line.TakeSent().size(), 8u);
  } else {
    line.Deliver(Text("Start ISP mode\r\n"), c.at);
    line.Advance(100'000);
    EXPECT_EQ(line.TakeText(), "ISP-Ready");
  }
  line.Advance(2'000'000);
  EXPECT_TRUE(line.TakeSent().empty()) << "heard: no more greetings";
}

// The rates repeat the program rates of the restart table, so a change to one of these types has
// to be made in both.
INSTANTIATE_TEST_SUITE_P(
    Types, DeviceOperatorStartTest,
    testing::Values(OperatorCase{2, N(38400), kPrompt}, OperatorCase{45, N(38400), kPrompt},
                    OperatorCase{4, N(9600), kPrompt}, OperatorCase{44, N(9600), kPrompt},
                    OperatorCase{110, N(9600), kPrompt}, OperatorCase{51, N(57600), kAnnouncement},
                    OperatorCase{117, N(115200), ""}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(DeviceOperatorStart, TheServiceStartComesAfterEveryStartOfTheProgram) {
  DeviceOptions options = DeviceOptionsForType(4);
  options.family = Family::P448;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Advance(1'500'000);
  device->PowerCycle(StartMode::NormalFirmware);  // switched off before the operator was done
  // The clock reaches 3.4 s, but only 1.9 s since the second switch-on. A timer still counting
  // from the first one would have fired at 2.0 s and broken the silence.
  line.Advance(1'900'000);
  EXPECT_TRUE(line.TakeSent().empty());
  line.Advance(200'000);  // 2 s after the last switch-on
  EXPECT_EQ(line.TakeText(), kPrompt);
  // The start that was cut off by the power cycle does not count as an entry.
  EXPECT_EQ(device->Counters().entries, 1u);
}

// Type 109 switched on: "?" at 4800 until heard; the shared 16-byte command,
// unscrambled, gets no answer of its own and then "?"; the boot loader stays
// unscrambled.
class DeviceFixedCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    DeviceOptions options = DeviceOptionsForType(109);
    options.family = Family::P448;
    device_ = MakeSimulatedDevice(options);
    line_ = std::make_unique<ScriptedLine>(*device_);
  }
  // Returns all text not yet taken, not just the reply, so earlier prompts must be taken before
  // the call. The scrambler is passed by reference and stays the caller's from one command to the
  // next.
  std::string Command(const Bytes& command, HandScrambler& tool) {
    line_->Deliver(HandFrame(command, tool), N(4800));
    line_->Advance(200'000);
    return line_->TakeText();
  }
  // A copy in a container of its own, so that a test can alter one byte without touching the
  // shared values.
  static Bytes FixedCommand() {
    const auto& message = BuiltInSharedValues().announce2Message;
    return Bytes(message.begin(), message.end());
  }
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<ScriptedLine> line_;
};

TEST_F(DeviceFixedCommandTest, SinglePromptThenTheFixedCommandThenPrompt) {
  line_->Advance(1'100'000);
  // Prompts at 0, 0.5 and 1.0 s.
  EXPECT_EQ(line_->TakeText(), "???");  // a tool listening late still sees one
  EXPECT_EQ(line_->Sent().back().settings, N(4800));
  HandScrambler plain;
  // The command is read out by about 1.3 s, before the next repeated prompt would be due at 1.5 s,
  // so this "?" belongs to the command.
  EXPECT_EQ(Command(FixedCommand(), plain), kPrompt);
  line_->Advance(2'000'000);
  EXPECT_EQ(line_->TakeText(), "") << "heard: no more prompts";
  EXPECT_FALSE(device_->Scrambled());
  EXPECT_EQ(Command({'Y'}, plain).size(), 8u);  // the identification, plain
}

TEST_F(DeviceFixedCommandTest, AnotherCommandOrTheCommandScrambledGetsNoPrompt) {
  Bytes other = FixedCommand();
  // One bit in the last of the 16 bytes is changed before framing, so the frame itself is sound
  // and only the command differs.
  other[15] ^= 0x01;
  HandScrambler plain;
  line_->Advance(100'000);
  line_->TakeSent();
  EXPECT_EQ(Command(other, plain), "");
  HandScrambler opening{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};
  EXPECT_EQ(Command(FixedCommand(), opening), "");
  // The right command still gets its prompt, so the two refused ones have not blocked the device.
  EXPECT_EQ(Command(FixedCommand(), plain), kPrompt);
}

}  // namespace
}  // namespace isp::sim
