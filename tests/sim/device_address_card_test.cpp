// SPDX-License-Identifier: GPL-2.0-or-later
// Cards on an address bus: the program listens at 4800 with even parity,
// hears every card's traffic, and answers only its own address byte followed
// by one of its commands, with its address byte and the reply; its boot
// loader then prompts "?" at the card's own rate without parity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/scripted_line.h"

namespace isp::sim {
namespace {

using scripted::ScriptedLine;

const SerialSettings kBus{4800, Parity::Even};
constexpr uint8_t kAddress = 7;

std::vector<uint8_t> Addressed(uint8_t address, std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.begin(), address);
  return bytes;
}

struct CardBench {
  explicit CardBench(uint16_t type, bool garbage = false) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.cardAddress = kAddress;
    options.cardAnswersGarbage = garbage;
    device = MakeSimulatedDevice(options);
    line = std::make_unique<ScriptedLine>(*device);
  }
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<ScriptedLine> line;
};

struct CardCase {
  uint16_t type;
  std::string command;
  std::string reply;
  uint32_t ispBaud;
};

class DeviceAddressCardTest : public testing::TestWithParam<CardCase> {};

TEST_P(DeviceAddressCardTest, AnswersItsAddressAndCommandThenPromptsAtItsRate) {
  const CardCase& c = GetParam();
  CardBench bench(c.type);
  ASSERT_EQ(bench.device->Options().firmwareSettings, kBus);

  // The tool's search passes the other addresses first.
  for (uint8_t address = 0; address < kAddress; ++address) {
    bench.line->Deliver(Addressed(address, c.command), kBus);
  }
  bench.line->Advance(700'000);
  EXPECT_TRUE(bench.line->TakeSent().empty());

  bench.line->Deliver(Addressed(kAddress, c.command), kBus);
  const uint64_t heardUs = bench.line->NowUs();
  bench.line->Settle();
  const std::vector<ScriptedLine::SentByte> sent = bench.line->Sent();
  ASSERT_EQ(sent.size(), 1 + c.reply.size() + 1);
  EXPECT_EQ(bench.line->TakeText(), std::string(1, char{kAddress}) + c.reply + "?");
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i].settings, kBus);
  EXPECT_EQ(sent.back().settings, (SerialSettings{c.ispBaud, Parity::None}));
  // Late enough for the tool to reopen its port, early enough for its 1.2 s wait.
  EXPECT_GE(sent.back().timeUs - heardUs, 20'000u);
  EXPECT_LE(sent.back().timeUs - heardUs, 1'000'000u);
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.device->Counters().cardAnswers, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DeviceAddressCardTest,
    testing::Values(CardCase{14, "ISP", "isp", 57600}, CardCase{15, "ISJ", "isj", 57600},
                    CardCase{15, "ISP", "isp", 57600}, CardCase{16, "IST", "ist", 28800},
                    CardCase{20, "ISS", "iss", 57600}, CardCase{59, "ISA", "isa", 115200},
                    CardCase{60, "ISB", "isb", 115200}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type) + info.param.command; });

TEST(DeviceAddressCard, OtherCommandsLinesAndAddressesGetNoAnswer) {
  CardBench bench(14);
  bench.line->Deliver(Addressed(kAddress, "ISS"), kBus);                  // another type's command
  bench.line->Deliver(Addressed(kAddress, "isp"), kBus);                  // a reply, not a command
  bench.line->Deliver(Addressed(kAddress + 1, "ISP"), kBus);              // another card
  bench.line->Deliver(Addressed(kAddress, "!"), kBus);                    // the tool quiets a card
  bench.line->Deliver(Addressed(kAddress, "ISP"), {4800, Parity::None});  // without parity
  bench.line->Settle();
  EXPECT_TRUE(bench.line->TakeSent().empty());
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  // Another card's answer on the bus is not a command either.
  bench.line->Deliver(Addressed(3, "isp"), kBus);
  bench.line->Deliver(Addressed(kAddress, "ISP"), kBus);
  bench.line->Settle();
  EXPECT_EQ(bench.line->TakeText(), std::string(1, char{kAddress}) + "isp?");
}

TEST(DeviceAddressCard, AFaultyCardAnswersGarbageAndStaysInItsProgram) {
  CardBench bench(14, true);
  for (int round = 0; round < 2; ++round) {
    bench.line->Deliver(Addressed(kAddress, "ISP"), kBus);
    bench.line->Settle();
    const std::string answer = bench.line->TakeText();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], char{kAddress});  // it starts like a card's answer
    EXPECT_NE(answer, std::string(1, char{kAddress}) + "isp");
    EXPECT_EQ(answer.find('?'), std::string::npos);
    EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  }
}

TEST(DeviceAddressCard, SwitchedOnInIspModeItPromptsAtItsRestartRate) {
  struct Case {
    uint16_t type;
    uint32_t baud;
  };
  for (const Case& c : {Case{14, 19200}, Case{15, 19200}, Case{16, 9600}, Case{20, 19200},
                        Case{59, 115200}, Case{60, 115200}}) {
    DeviceOptions options = DeviceOptionsForType(c.type);
    options.start = StartMode::BootLoader;
    std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
    ScriptedLine line(*device);
    line.Settle();
    EXPECT_EQ(line.TakeText(), "?") << c.type;
    EXPECT_EQ(line.Sent().back().settings, (SerialSettings{c.baud, Parity::None})) << c.type;
  }
}

}  // namespace
}  // namespace isp::sim
