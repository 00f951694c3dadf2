// SPDX-License-Identifier: GPL-2.0-or-later
// Boot loaders that announce themselves: switched on in ISP mode they send
// "????????" at their rate again and again until the tool answers with the
// eight-byte key exchange scrambled under the shared opening key; they answer
// eight bytes whose last four are the new stream key, and prompt "?" once the
// tool's "????????" arrives under that key. Frames are made by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/hand_frames.h"
#include "sim/support/scripted_line.h"

namespace isp::sim {
namespace {

using scripted::HandFrame;
using scripted::HandScrambler;
using scripted::ScriptedLine;

const std::vector<uint8_t> kAnnouncementBytes(8, '?');

// The tool's key exchange: tick, three bytes of its own key, four "?".
const std::vector<uint8_t> kKeyExchange{0x5A, 0x11, 0x22, 0x33, '?', '?', '?', '?'};

struct AnnounceBench {
  explicit AnnounceBench(const DeviceOptions& options)
      : device(MakeSimulatedDevice(options)), line(*device) {}
  std::unique_ptr<SimulatedDevice> device;
  ScriptedLine line;
  HandScrambler tool{BuiltInSharedValues().openingKey, BuiltInSharedValues().scramblerC1, true};

  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& command, SerialSettings at) {
    line.Deliver(HandFrame(command, tool), at);
    line.Advance(100'000);
    return line.TakeSent();
  }
};

struct AnnounceCase {
  uint16_t type;
  SerialSettings at;
};

class DeviceAnnounceTest : public testing::TestWithParam<AnnounceCase> {};

TEST_P(DeviceAnnounceTest, AnnouncesUntilTheKeyExchangeThenTakesTheNewKey) {
  const AnnounceCase& c = GetParam();
  DeviceOptions options = DeviceOptionsForType(c.type);
  options.family = Family::P448;
  options.start = StartMode::BootLoader;  // the operator switched it on
  AnnounceBench bench(options);

  // A tool that starts listening late still sees a whole announcement.
  bench.line.Advance(1'600'000);
  const std::vector<ScriptedLine::SentByte> sent = bench.line.Sent();
  ASSERT_EQ(sent.size(), 4 * kAnnouncementBytes.size());
  for (const ScriptedLine::SentByte& byte : sent) {
    EXPECT_EQ(byte.byte, '?');
    EXPECT_EQ(byte.settings, c.at);
  }
  EXPECT_EQ(sent[8].timeUs - sent[0].timeUs, 500'000u);
  bench.line.TakeSent();

  const std::vector<uint8_t> answer = bench.Exchange(kKeyExchange, c.at);
  ASSERT_EQ(answer.size(), 8u);
  // Heard: no more announcements.
  bench.line.Advance(2'000'000);
  EXPECT_TRUE(bench.line.TakeSent().empty());

  bench.tool.key = uint32_t{answer[4]} | uint32_t{answer[5]} << 8 | uint32_t{answer[6]} << 16 |
                   uint32_t{answer[7]} << 24;
  EXPECT_EQ(bench.Exchange(kAnnouncementBytes, c.at), std::vector<uint8_t>{'?'});
  EXPECT_EQ(bench.device->StreamKey(), bench.tool.key);
  EXPECT_EQ(bench.Exchange({'Y'}, c.at).size(), 8u);  // the identification, under the new key
}

INSTANTIATE_TEST_SUITE_P(SwitchedOn, DeviceAnnounceTest,
                         testing::Values(AnnounceCase{81, {4800, Parity::None}},
                                         AnnounceCase{97, {4800, Parity::None}},
                                         AnnounceCase{118, {4800, Parity::None}},
                                         AnnounceCase{114, {9600, Parity::None}},
                                         AnnounceCase{53, {115200, Parity::None}}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(DeviceAnnounce, KeyExchangeMustComeUnderTheOpeningKeyAndEndInFourPrompts) {
  DeviceOptions options = DeviceOptionsForType(82);
  const SerialSettings at{4800, Parity::None};

  // Not scrambled: the frame does not check under the opening key.
  AnnounceBench plain(options);
  plain.line.Advance(10'000);
  plain.line.TakeSent();
  plain.tool.on = false;
  EXPECT_TRUE(plain.Exchange(kKeyExchange, at).empty());

  // Under the opening key, but not ending in "????".
  AnnounceBench wrongTail(options);
  wrongTail.line.Advance(10'000);
  wrongTail.line.TakeSent();
  std::vector<uint8_t> exchange = kKeyExchange;
  exchange[7] = '!';
  EXPECT_TRUE(wrongTail.Exchange(exchange, at).empty());

  // The confirmation under the opening key instead of the new key.
  AnnounceBench oldKey(options);
  oldKey.line.Advance(10'000);
  oldKey.line.TakeSent();
  ASSERT_EQ(oldKey.Exchange(kKeyExchange, at).size(), 8u);
  EXPECT_TRUE(oldKey.Exchange(kAnnouncementBytes, at).empty());
}

TEST(DeviceAnnounce, AnyTypeCanBeToldToAnnounceAtSwitchOn) {
  DeviceOptions options;
  options.deviceType = 12;
  options.greeting = EntryStyle::Announce;
  options.bootLoaderSettings = {38400, Parity::None};
  options.timing.greetingRepeatUs = 0;  // once
  AnnounceBench bench(options);
  bench.line.Settle();
  EXPECT_EQ(bench.line.TakeSent(), kAnnouncementBytes);
  EXPECT_EQ(bench.line.Sent().back().settings.baud, 38400u);
  EXPECT_EQ(bench.Exchange(kKeyExchange, {38400, Parity::None}).size(), 8u);
}

}  // namespace
}  // namespace isp::sim
