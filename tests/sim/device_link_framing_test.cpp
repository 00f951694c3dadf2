// SPDX-License-Identifier: GPL-2.0-or-later
// The link framings on the device's side: the hex lines of the modules 24 and
// 86 both ways, and the XN relay in front of 94, 95 and 129 (framed towards
// the device, raw back). The examples are written in byte by byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/framed_line.h"
#include "sim/support/entry_bytes.h"
#include "sim/support/hand_frames.h"
#include "sim/support/hand_links.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::Concat;
using scripted::HandFrame;
using scripted::HandHexLine;
using scripted::HandHexReply;
using scripted::HandScrambler;
using scripted::HandXnFrame;
using scripted::ScriptedLine;
using scripted::Text;

const std::vector<uint8_t>& RelayMessageOf95() {
  return FindEntryValues(BuiltInSharedValues(), 95)->relayMessage;
}

// What a framing hands the device out of the tool's bytes.
struct HeardCase {
  std::string name;
  LinkFraming framing;
  // Sends the relay message ahead of the wire bytes. It must not show up in heard itself.
  bool relayMessageFirst;
  std::vector<uint8_t> wire;
  std::vector<uint8_t> heard;
};

class LinkFramingHeard : public testing::TestWithParam<HeardCase> {};

TEST_P(LinkFramingHeard, DeviceHearsTheMessageInsideTheFraming) {
  const HeardCase& c = GetParam();
  std::vector<uint8_t> heard;
  // 0x03 is the flag the relay expects, the fifth byte of kXn41For95; a frame that carries 0x01
  // instead delivers nothing.
  FramedLine line({c.framing, 0x03, RelayMessageOf95()}, [&heard](uint8_t b) { heard.push_back(b); });
  if (c.relayMessageFirst) {
    for (uint8_t b : RelayMessageOf95()) line.FromTool(b);
  }
  for (uint8_t b : c.wire) line.FromTool(b);
  EXPECT_EQ(heard, c.heard);
}

// The one-byte message 0x41 in each framing, byte by byte.
const std::vector<uint8_t> kHexLine41 = Concat({{0x00}, Text("FLW0" "01" "41" "A2" "X")});
const std::vector<uint8_t> kXn41For95 = {'X', 'N', 0x00, 0x04, 0x03, 0x41, 0xFF, 0x71};

INSTANTIATE_TEST_SUITE_P(
    WorkedExamplesAndFaults, LinkFramingHeard,
    testing::Values(
        HeardCase{"HexLineOf41", LinkFraming::HexLine, false, kHexLine41, {0x41}},
        HeardCase{"HexLineZeroBytesAsDigitPairs", LinkFraming::HexLine, false,
                  HandHexLine(std::vector<uint8_t>{0x00, 0x00, 0x69}), {0x00, 0x00, 0x69}},
        HeardCase{"HexLineAfterNoiseAndABrokenLine", LinkFraming::HexLine, false,
                  Concat({Text("junk"), {0x00}, Text("FLW0014"), kHexLine41}), {0x41}},
        HeardCase{"HexLineWrongCheck", LinkFraming::HexLine, false,
                  Concat({{0x00}, Text("FLW0" "01" "41" "A3" "X")}), {}},
        HeardCase{"HexLineLowerCaseDigits", LinkFraming::HexLine, false,
                  Concat({{0x00}, Text("FLW0" "01" "4a"),
                        Text(scripted::Hex2(scripted::HandHexCheck("0014a"))), Text("X")}),
                  {}},
        HeardCase{"HexLineLengthNotTheCount", LinkFraming::HexLine, false,
                  Concat({{0x00}, Text("FLW0" "02" "41"),
                        Text(scripted::Hex2(scripted::HandHexCheck("00241"))), Text("X")}),
                  {}},
        HeardCase{"XnOf41AfterTheRelayMessage", LinkFraming::XnRelay, true, kXn41For95, {0x41}},
        HeardCase{"XnBeforeTheRelayMessage", LinkFraming::XnRelay, false, kXn41For95, {}},
        HeardCase{"XnWrongCheckByte", LinkFraming::XnRelay, true,
                  {'X', 'N', 0x00, 0x04, 0x03, 0x41, 0xFF, 0x70}, {}},
        HeardCase{"XnOtherFlag", LinkFraming::XnRelay, true,
                  HandXnFrame(0x01, std::vector<uint8_t>{0x41}), {}},
        HeardCase{"XnAfterNoiseAndABadFrame", LinkFraming::XnRelay, true,
                  Concat({{0x12, 'X', 0x00}, {'X', 'N', 0x00, 0x04, 0x03, 0x41, 0x00, 0x00},
                        kXn41For95}),
                  {0x41}},
        HeardCase{"XnLongMessageWhole", LinkFraming::XnRelay, true,
                  HandXnFrame(0x03, std::vector<uint8_t>(254, 0xA5)),
                  std::vector<uint8_t>(254, 0xA5)},
        HeardCase{"RawPassesTheFrameAsItIs", LinkFraming::Raw, false, kXn41For95, kXn41For95}),
    [](const testing::TestParamInfo<HeardCase>& info) { return info.param.name; });

// A whole device behind a framing, its answers read back off a scripted line.
struct FramedBench {
  // The family is fixed to P448 for both modules, so that the type alone decides the framing.
  explicit FramedBench(uint16_t type, StartMode start, bool direct = false) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.start = start;
    options.directConnection = direct;
    device = MakeSimulatedDevice(options);
    line = std::make_unique<ScriptedLine>(*device);
  }
  // The 300 ms leave the device time to act, so an empty result means that it stayed silent, not
  // that it was still busy.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& wire) {
    line->Deliver(wire);
    line->Advance(300'000);
    return line->TakeSent();
  }
  std::unique_ptr<SimulatedDevice> device;
  // Declared after device, and so destroyed before the device it was built on.
  std::unique_ptr<ScriptedLine> line;
  HandScrambler tool{0, BuiltInSharedValues().scramblerC1, false};
};

TEST(DeviceHexLine, ReplyLineOf41) {
  // The reply line's check runs over the same characters 0, 0, 1, 4, 1.
  std::vector<uint8_t> sent;
  struct Collect : DeviceLine {
    explicit Collect(std::vector<uint8_t>& out) : out(out) {}
    uint64_t NowUs() override { return 0; }
    void Listen(SerialSettings) override {}
    void Send(std::span<const uint8_t> bytes) override { out.insert(out.end(), bytes.begin(), bytes.end()); }
    void CallAt(uint64_t, std::function<void()>) override {}
    void Unplug() override {}
    std::vector<uint8_t>& out;
  } outer(sent);
  FramedLine line({LinkFraming::HexLine, 0, {}}, [](uint8_t) {});
  line.Attach(outer);
  const uint8_t answer = 0x41;
  line.Send(std::span<const uint8_t>(&answer, 1));
  EXPECT_EQ(sent, Concat({{0x00}, Text("fl" "001" "41" "A2" "X")}));

  // An answer longer than a line holds takes several.
  sent.clear();
  const std::vector<uint8_t> block(300, 0x5A);
  line.Send(block);
  const std::vector<uint8_t> first(block.begin(), block.begin() + 255);
  const std::vector<uint8_t> rest(block.begin() + 255, block.end());
  EXPECT_EQ(sent, Concat({HandHexReply(first), HandHexReply(rest)}));
}

class HexLineModule : public testing::TestWithParam<uint16_t> {};

// The refused attempts come first, because the accepted key moves the device into the boot loader.
TEST_P(HexLineModule, KeyInOneLineAt57600BringsThePromptInALine) {
  const uint16_t type = GetParam();
  const ByteString& key = FindEntryValues(BuiltInSharedValues(), type)->key;
  ASSERT_EQ(key.size(), 2u);
  FramedBench bench(type, StartMode::NormalFirmware);
  EXPECT_EQ(bench.line->Settings(), k57600);
  EXPECT_TRUE(bench.Answer(key).empty()) << "the key outside a line";
  std::vector<uint8_t> badLine = HandHexLine(key);
  // The last character is the closing "X", so this changes the second check digit.
  badLine[badLine.size() - 2] ^= 0x01;
  EXPECT_TRUE(bench.Answer(badLine).empty()) << "a line with a bad check";
  const ByteString other = FindEntryValues(BuiltInSharedValues(), type == 24 ? 86 : 24)->key;
  EXPECT_TRUE(bench.Answer(HandHexLine(other)).empty()) << "the other module's key";
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);

  EXPECT_EQ(bench.Answer(HandHexLine(key)), HandHexReply(std::vector<uint8_t>{'?'}));
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.line->Settings(), k57600);
}

TEST_P(HexLineModule, BootLoaderTakesCommandsInLinesAndAnswersInLines) {
  FramedBench bench(GetParam(), StartMode::BootLoader);
  // Switched on in ISP mode it prompts at 57600, in a line.
  bench.line->Advance(10'000);
  EXPECT_EQ(bench.line->TakeSent(), HandHexReply(std::vector<uint8_t>{'?'}));
  EXPECT_EQ(bench.line->Settings(), k57600);

  const std::string start = "Start ISP mode\r\n";
  EXPECT_EQ(bench.Answer(HandHexLine(Text(start))), HandHexReply(Text("ISP-Ready")));

  // A raw command frame is no line: no answer.
  EXPECT_TRUE(bench.Answer(HandFrame({0xC4, 1, 2, 3, 4}, bench.tool)).empty());
  // The key exchange in a line with a bad check: no answer; whole: "+" in a line.
  std::vector<uint8_t> frame = HandFrame({0xC4, 1, 2, 3, 4}, bench.tool);
  std::vector<uint8_t> bad = HandHexLine(frame);
  bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
  EXPECT_TRUE(bench.Answer(bad).empty());
  EXPECT_EQ(bench.Answer(HandHexLine(frame)), HandHexReply(std::vector<uint8_t>{'+'}));
  bench.tool.key = 0x04030201;
  bench.tool.on = true;
  const std::vector<uint8_t> id = bench.Answer(HandHexLine(HandFrame({'Y'}, bench.tool)));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id[0], 0x00);
  EXPECT_EQ(std::string(id.begin() + 1, id.begin() + 6), "fl008") << "the 8-byte Y answer";
  EXPECT_EQ(bench.device->Link().FramesRefused(), 1u) << "the line with the bad check";
}

INSTANTIATE_TEST_SUITE_P(Types, HexLineModule, testing::Values(24, 86));

}  // namespace
}  // namespace isp::sim
