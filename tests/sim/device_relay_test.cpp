// SPDX-License-Identifier: GPL-2.0-or-later
// Panels behind the XN relay (94, 95, 129): the relay takes its relay
// message unframed, then XN frames whose message it hands on; the panel's
// answers come back raw. 94 is entered by a short burst, 95 and 129 by the
// challenge response one byte a frame, 60 ms apart; then the boot loader
// announces itself at 115200. Without the relay (direct connection) the
// same bytes go raw.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/hand_challenge.h"
#include "sim/support/hand_frames.h"
#include "sim/support/hand_links.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::EntryOf;
using scripted::HandFrame;
using scripted::HandResponse;
using scripted::HandScrambler;
using scripted::HandXnFrame;
using scripted::ScriptedLine;

// A byte without parity is ten bit times on the wire: 10 / 115200 s is 86.8 us, rounded up to 87.
constexpr uint64_t kByteAt115200Us = 87;
constexpr uint64_t kToolDrainUs = 60'000;  // the tool drains after each piece of the burst
constexpr uint8_t kFlag94 = 0x01;
constexpr uint8_t kFlag95 = 0x03;

struct RelayBench {
  explicit RelayBench(uint16_t type, StartMode start = StartMode::NormalFirmware,
                      bool direct = false) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.start = start;
    options.directConnection = direct;
    device = MakeSimulatedDevice(options);
    line = std::make_unique<ScriptedLine>(*device);
  }
  void Send(const std::vector<uint8_t>& bytes) { line->Deliver(bytes, k115200, kByteAt115200Us); }
  void SendRelayMessage(uint16_t type) { Send(EntryOf(type).relayMessage); }
  // Time of the first byte the device sent after `fromUs`, if any.
  std::optional<uint64_t> FirstSentAfter(uint64_t fromUs) const {
    for (const ScriptedLine::SentByte& sent : line->Sent()) {
      if (sent.timeUs >= fromUs) return sent.timeUs;
    }
    return std::nullopt;
  }
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<ScriptedLine> line;
};

// The short burst of 94 as the tool sends it through the relay: 0xFF, drain,
// 0xFF, drain, the entry sequence (its pause is lost in the framing), drain.
void SendBurst(RelayBench& bench,
               const std::function<std::vector<uint8_t>(std::vector<uint8_t>)>& wrap) {
  for (int i = 0; i < 2; ++i) {
    bench.Send(wrap({0xFF}));
    bench.line->Advance(kToolDrainUs);
  }
  bench.Send(wrap(EntryOf(94).entrySequence));
}

std::vector<uint8_t> InXn94(std::vector<uint8_t> message) { return HandXnFrame(kFlag94, message); }

TEST(DeviceRelay, Type94BurstInXnFramesAfterTheRelayMessageBringsTheAnnouncementAfterTheDrain) {
  RelayBench bench(94);
  EXPECT_EQ(bench.line->Settings(), k115200);
  bench.SendRelayMessage(94);
  bench.line->Advance(125'000);
  SendBurst(bench, InXn94);
  // Reference point for the timing: nothing may come in the first 60 ms after it, and the
  // announcement must come within the next 200 ms, so more than 60 and at most 260 ms after the
  // sequence.
  const uint64_t sequenceSentUs = bench.line->NowUs();
  bench.line->Advance(kToolDrainUs);
  EXPECT_TRUE(bench.line->TakeSent().empty()) << "nothing while the tool drains";
  bench.line->Advance(200'000);
  EXPECT_EQ(bench.line->TakeText(), "????????");
  ASSERT_TRUE(bench.FirstSentAfter(sequenceSentUs));
  EXPECT_GT(*bench.FirstSentAfter(sequenceSentUs), sequenceSentUs + kToolDrainUs);
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.line->Settings(), k115200);
  // Two frames of 0xFF and one with the sequence; the relay message is not counted, as it is no XN
  // frame.
  EXPECT_EQ(bench.device->Link().FramesTaken(), 3u);
}

// One way to spoil the entry of 94. The function does all the sending, the relay message included,
// so a case can also leave that out or change it.
struct MissedBurst {
  std::string name;
  std::function<void(RelayBench&)> send;
};

class DeviceRelayMissed : public testing::TestWithParam<MissedBurst> {};

TEST_P(DeviceRelayMissed, NoEntryAndNoAnswer) {
  RelayBench bench(94);
  GetParam().send(bench);
  // Two seconds are far longer than the 260 ms within which a good burst is answered, so silence
  // here means a refusal and not a late answer.
  bench.line->Advance(2'000'000);
  EXPECT_TRUE(bench.line->TakeSent().empty());
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
}

INSTANTIATE_TEST_SUITE_P(
    Type94, DeviceRelayMissed,
    testing::Values(
        MissedBurst{"WithoutTheRelayMessage", [](RelayBench& b) { SendBurst(b, InXn94); }},
        MissedBurst{"BadCheckByteInTheSequenceFrame",
                    [](RelayBench& b) {
                      b.SendRelayMessage(94);
                      SendBurst(b, [](std::vector<uint8_t> m) {
                        std::vector<uint8_t> frame = InXn94(std::move(m));
                        if (frame.size() > 8) frame.back() ^= 0x01;  // the sequence's frame only
                        return frame;
                      });
                    }},
        MissedBurst{"FramesWithTheFlagOf95",
                    [](RelayBench& b) {
                      b.SendRelayMessage(94);
                      SendBurst(b, [](std::vector<uint8_t> m) { return HandXnFrame(kFlag95, m); });
                    }},
        MissedBurst{"BurstRawThroughTheRelay",
                    [](RelayBench& b) {
                      b.SendRelayMessage(94);
                      SendBurst(b, [](std::vector<uint8_t> m) { return m; });
                    }},
        MissedBurst{"AnotherPanelsRelayMessage",
                    [](RelayBench& b) {
                      b.SendRelayMessage(95);
                      SendBurst(b, InXn94);
                    }},
        MissedBurst{"OneByteOfTheBurstShort",
                    [](RelayBench& b) {
                      b.SendRelayMessage(94);
                      b.Send(InXn94({0xFF}));
                      b.Send(InXn94(EntryOf(94).entrySequence));
                    }}),
    [](const testing::TestParamInfo<MissedBurst>& info) { return info.param.name; });

TEST(DeviceRelay, Type94DirectlyConnectedTakesTheBurstRawWithItsPause) {
  RelayBench bench(94, StartMode::NormalFirmware, true);
  // Framed bytes reach a panel without relay as they are: no entry.
  bench.SendRelayMessage(94);
  SendBurst(bench, InXn94);
  bench.line->Advance(1'000'000);
  EXPECT_TRUE(bench.line->TakeSent().empty());

  // Raw: 0xFF, 0xFF, the sequence with 200 ms before its last byte.
  const ByteString& sequence = EntryOf(94).entrySequence;
  for (int i = 0; i < 2; ++i) {
    bench.Send({0xFF});
    bench.line->Advance(kToolDrainUs);
  }
  bench.Send(ByteString(sequence.begin(), sequence.end() - 1));
  bench.line->Advance(200'000);
  bench.Send({sequence.back()});
  bench.line->Advance(300'000);
  EXPECT_EQ(bench.line->TakeText(), "????????");
  EXPECT_EQ(bench.device->Link().Framing(), LinkFraming::Raw);
}

class RelayedChallenge : public testing::TestWithParam<uint16_t> {};

TEST_P(RelayedChallenge, ResponseOneByteAFrameSixtyMsApartBringsTheAnnouncement) {
  const uint16_t type = GetParam();
  RelayBench bench(type);
  bench.SendRelayMessage(type);
  bench.line->Advance(125'000);
  // Drops whatever came during the first 125 ms; the challenge is then looked for in a fresh
  // window of 600 ms.
  bench.line->TakeSent();
  bench.line->Advance(600'000);
  const std::string sent = bench.line->TakeText();
  const std::size_t at = sent.find("ISP:");
  ASSERT_NE(at, std::string::npos) << "the challenge line comes back raw";
  // With the marker at 0, the challenge fills offsets 4 to 11 and the carriage return is at 11.
  // The eight characters given to HandResponse therefore include that return, and the text must be
  // at least 12 long.
  ASSERT_GE(sent.size(), at + 12);
  EXPECT_EQ(sent[at + 11], '\r');
  const std::vector<uint8_t> response = HandResponse(type, std::string_view(sent).substr(at + 4, 8));

  // The response raw (not in frames) goes nowhere.
  bench.Send(response);
  bench.line->Advance(10'000);
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);

  // One frame for each response byte, so FramesTaken must equal the response length at the end.
  // The raw attempt before adds nothing to that count.
  for (uint8_t b : response) {
    bench.Send(HandXnFrame(kFlag95, std::vector<uint8_t>{b}));
    bench.line->Advance(60'000);
  }
  bench.line->Advance(1'000'000);
  const std::string after = bench.line->TakeText();
  ASSERT_GE(after.size(), 8u);
  // Only the end of the text is compared, so anything the panel says before its announcement does
  // not matter.
  EXPECT_EQ(after.substr(after.size() - 8), "????????");
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.device->Link().FramesTaken(), response.size());
}

TEST_P(RelayedChallenge, BootLoaderBehindTheRelayAnnouncesUntilAFrameGetsThrough) {
  const uint16_t type = GetParam();
  RelayBench bench(type, StartMode::BootLoader);
  bench.line->Advance(600'000);
  EXPECT_EQ(bench.line->TakeText(), "????????????????") << "at switch-on and 500 ms later";
  // The relay message is the relay's own: the boot loader goes on announcing.
  bench.SendRelayMessage(type);
  // Announcements come every 500 ms from switch-on. The clock goes from 600 to about 1100 ms here,
  // so exactly one more, at 1000 ms, falls into the window.
  bench.line->Advance(500'000);
  EXPECT_EQ(bench.line->TakeText(), "????????");

  HandScrambler tool{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};
  bench.Send(HandXnFrame(kFlag95, HandFrame({0x01, 0x02, 0x03, 0x04, '?', '?', '?', '?'}, tool)));
  bench.line->Advance(10'000);
  const std::vector<uint8_t> answer = bench.line->TakeSent();
  ASSERT_EQ(answer.size(), 8u) << "the key answer, raw";
  // The last four answer bytes are the new key, lowest byte first: 11 22 33 44 gives 0x44332211.
  // The next frame is scrambled with it, and the single "?" shows that both sides hold the same
  // key.
  tool.key = uint32_t{answer[4]} | uint32_t{answer[5]} << 8 | uint32_t{answer[6]} << 16 |
             uint32_t{answer[7]} << 24;
  bench.Send(HandXnFrame(kFlag95, HandFrame({'?', '?', '?', '?', '?', '?', '?', '?'}, tool)));
  bench.line->Advance(10'000);
  EXPECT_EQ(bench.line->TakeText(), "?");
  // The start line goes into the XN frame as plain text, without HandFrame and its scrambling.
  bench.Send(HandXnFrame(kFlag95, std::vector<uint8_t>{'S', 't', 'a', 'r', 't', ' ', 'I', 'S', 'P',
                                                      ' ', 'm', 'o', 'd', 'e', '\r', '\n'}));
  bench.line->Advance(10'000);
  EXPECT_EQ(bench.line->TakeText(), "ISP-Ready");
  // Four announcement intervals pass, so a greeting timer still running would show.
  bench.line->Advance(2'000'000);
  EXPECT_TRUE(bench.line->TakeSent().empty()) << "no more announcements once heard";
}

INSTANTIATE_TEST_SUITE_P(Panels, RelayedChallenge, testing::Values(95, 129));

}  // namespace
}  // namespace isp::sim
