// SPDX-License-Identifier: GPL-2.0-or-later
// Panels entered by challenge: the running program sends "ISP:", seven
// printable characters and CR at 115200 every half second; the response to
// characters 5 to 12 of that line makes its boot loader announce itself.
// The response is computed here by hand.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/hand_challenge.h"
#include "sim/support/hand_frames.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::HandFrame;
using scripted::HandResponse;
using scripted::HandScrambler;
using scripted::ScriptedLine;

struct ChallengeBench {
  explicit ChallengeBench(uint16_t type, uint64_t seed = 1) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.faults.seed = seed;
    device = MakeSimulatedDevice(options);
    line = std::make_unique<ScriptedLine>(*device);
  }
  // The first challenge line, as the tool collects it.
  std::string Challenge() {
    line->Advance(20'000);
    return line->TakeText();
  }
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<ScriptedLine> line;
};

TEST(DeviceChallenge, LineIsIspColonSevenPrintablesAndCrRepeatedUntilAnswered) {
  ChallengeBench bench(53);
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  bench.line->Advance(1'600'000);
  const std::string sent = bench.line->TakeText();
  ASSERT_EQ(sent.size(), 4 * 12u);  // at 0, 0.5, 1 and 1.5 s
  const std::string first = sent.substr(0, 12);
  EXPECT_EQ(first.substr(0, 4), "ISP:");
  EXPECT_EQ(first[11], '\r');
  for (char c : first.substr(4, 7)) EXPECT_TRUE(c > ' ' && c < 0x7F) << int{c};
  for (std::size_t at = 12; at < sent.size(); at += 12) EXPECT_EQ(sent.substr(at, 12), first);
  EXPECT_EQ(bench.line->Sent()[12].timeUs - bench.line->Sent()[0].timeUs, 500'000u);
  for (const ScriptedLine::SentByte& byte : bench.line->Sent()) EXPECT_EQ(byte.settings, k115200);

  // The same seed draws the same challenge; another seed another one.
  EXPECT_EQ(ChallengeBench(53).Challenge(), first);
  EXPECT_NE(ChallengeBench(53, 2).Challenge(), first);
}

class DeviceChallengeTest : public testing::TestWithParam<uint16_t> {};

TEST_P(DeviceChallengeTest, ResponseStartsTheAnnouncingBootLoader) {
  const uint16_t type = GetParam();
  ChallengeBench bench(type);
  const std::string challenge = bench.Challenge();
  ASSERT_EQ(challenge.size(), 12u);
  bench.line->Advance(300'000);  // the tool sleeps before it answers
  bench.line->Deliver(HandResponse(type, std::string_view(challenge).substr(4, 8)), k115200);
  bench.line->Advance(5'000);
  EXPECT_EQ(bench.line->TakeText(), "????????");
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.device->Counters().entries, 1u);
  // Once: the tool is listening, and no more challenge lines.
  bench.line->Advance(3'000'000);
  EXPECT_TRUE(bench.line->TakeSent().empty());

  HandScrambler tool{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};
  bench.line->Deliver(HandFrame({0x01, 0x02, 0x03, 0x04, '?', '?', '?', '?'}, tool), k115200);
  bench.line->Advance(10'000);
  const std::vector<uint8_t> answer = bench.line->TakeSent();
  ASSERT_EQ(answer.size(), 8u);
  tool.key = uint32_t{answer[4]} | uint32_t{answer[5]} << 8 | uint32_t{answer[6]} << 16 |
             uint32_t{answer[7]} << 24;
  bench.line->Deliver(HandFrame({'?', '?', '?', '?', '?', '?', '?', '?'}, tool), k115200);
  bench.line->Advance(10'000);
  EXPECT_EQ(bench.line->TakeText(), "?");
}

INSTANTIATE_TEST_SUITE_P(Panels, DeviceChallengeTest, testing::Values(53, 54, 55));

TEST(DeviceChallenge, WrongResponsesAreIgnoredAndTheChallengeGoesOn) {
  ChallengeBench bench(54);
  const std::string challenge = bench.Challenge();
  // Characters 4 to 11 instead of 5 to 12; another panel's transform; the
  // right response at another rate.
  bench.line->Deliver(HandResponse(54, std::string_view(challenge).substr(3, 8)), k115200);
  bench.line->Deliver(HandResponse(53, std::string_view(challenge).substr(4, 8)), k115200);
  bench.line->Deliver(HandResponse(54, std::string_view(challenge).substr(4, 8)),
                      {19200, Parity::None});
  bench.line->Advance(1'000'000);
  EXPECT_EQ(bench.line->TakeText(), challenge + challenge);
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  // A new challenge after switching off and on; the old response is void.
  bench.device->PowerCycle(StartMode::NormalFirmware);
  const std::string next = bench.Challenge();
  EXPECT_NE(next, challenge);
  bench.line->Deliver(HandResponse(54, std::string_view(challenge).substr(4, 8)), k115200);
  bench.line->Advance(5'000);
  EXPECT_TRUE(bench.line->TakeSent().empty());
  bench.line->Deliver(HandResponse(54, std::string_view(next).substr(4, 8)), k115200);
  bench.line->Advance(5'000);
  EXPECT_EQ(bench.line->TakeText(), "????????");
}

}  // namespace
}  // namespace isp::sim
