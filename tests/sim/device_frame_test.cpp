// SPDX-License-Identifier: GPL-2.0-or-later
// The boot loader's frame reader and stream descrambler, held against the
// frames the tool is known to send and against frames made by hand.

#include <gtest/gtest.h>

#include <vector>

#include "sim/isp_frame_reader.h"
#include "sim/stream_scrambler_device.h"
#include "sim/support/hand_frames.h"
#include "support/bytes.h"

namespace isp::sim {
namespace {

using scripted::HandFrame;
using scripted::HandScrambler;

// Given to both the device's scrambler and the hand-made one. The two must use the same constant,
// or their keys would part after the first bytes.
constexpr uint32_t kC1 = 0x2DE665F4;

// Holds the outcome of one Feed call only; the reader itself keeps its state from one call to the
// next.
struct Heard {
  std::vector<std::vector<uint8_t>> commands;
  int rejected = 0;
  int resyncs = 0;
};

class DeviceFrameTest : public testing::Test {
 protected:
  // Pushes byte by byte, so a frame may be split over several calls at any point. A command is
  // fetched as soon as it is reported, before another byte can start the next frame.
  Heard Feed(std::span<const uint8_t> bytes) {
    Heard heard;
    for (uint8_t b : bytes) {
      switch (reader_.Push(b)) {
        case FrameEvent::Command:
          heard.commands.push_back(reader_.Command());
          break;
        case FrameEvent::Rejected:
          ++heard.rejected;
          break;
        case FrameEvent::Resync:
          ++heard.resyncs;
          // Frames after a resync arrive unscrambled, so the old key must be dropped before the
          // next byte is read.
          scrambler_.Off();
          break;
        case FrameEvent::None:
          break;
      }
    }
    return heard;
  }

  // Must stay declared before reader_, which is built from it and works on this same object:
  // members are initialised in declaration order, and StartWith calls made here have to reach the
  // reader.
  StreamScramblerDevice scrambler_{kC1};
  IspFrameReader reader_{scrambler_};
};

TEST_F(DeviceFrameTest, KnownFramesAreRead) {
  // Three zeros open the frame, then come the length 1, the command 0x01 and the check bytes 0xE2
  // and 0x00. Since a zero in the content is followed by a stuffed 0x55, the second check byte
  // takes two places; 0x00, 0x69 ends the frame.
  const std::vector<uint8_t> one{0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x55, 0x00, 0x69};
  const std::vector<uint8_t> timing{0x00, 0x00, 0x00, 0x03, 0x8A, 0x80,
                                    0xC1, 0x98, 0x5E, 0x00, 0x69};
  Heard heard = Feed(one);
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], std::vector<uint8_t>{0x01});
  heard = Feed(timing);
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], (std::vector<uint8_t>{0x8A, 0x80, 0xC1}));
  EXPECT_EQ(heard.rejected, 0);

  // The hand-made frames of the tests say the same as the examples.
  HandScrambler off;
  // Checks the helper against fixed bytes, because the tests below build their frames with it.
  EXPECT_EQ(HandFrame({0x01}, off), one);
  EXPECT_EQ(HandFrame({0x8A, 0x80, 0xC1}, off), timing);
}

TEST_F(DeviceFrameTest, DamagedFramesAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases{
      {"wrong check A", {0x00, 0x00, 0x00, 0x03, 0x8A, 0x80, 0xC1, 0x99, 0x5E, 0x00, 0x69}},
      {"wrong check B", {0x00, 0x00, 0x00, 0x03, 0x8A, 0x80, 0xC1, 0x98, 0x5F, 0x00, 0x69}},
      {"changed command byte", {0x00, 0x00, 0x00, 0x03, 0x8A, 0x81, 0xC1, 0x98, 0x5E, 0x00, 0x69}},
      {"zero without stuffing", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x00, 0x69}},
      {"no end mark", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x55, 0x00, 0x6A}},
      {"a byte too many", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x55, 0x33, 0x00, 0x69}},
  };
  // All cases run through the same reader, so a damaged frame that left something behind would
  // also upset the cases after it.
  for (const Case& c : cases) {
    const Heard heard = Feed(c.bytes);
    EXPECT_TRUE(heard.commands.empty()) << c.what;
    // At least one, as the test leaves open how often the rest of a damaged frame is rejected
    // again.
    EXPECT_GE(heard.rejected, 1) << c.what;
    // The reader is ready for the next frame.
    HandScrambler off;
    EXPECT_EQ(Feed(HandFrame({0x59}, off)).commands.size(), 1u) << c.what;
  }
}

TEST_F(DeviceFrameTest, ZeroBytesAreUnstuffedWhereverTheyFall) {
  HandScrambler off;
  // Zeros stand first, last and side by side. The third one is followed by a genuine 0x55, so the
  // wire carries 0x00, 0x55, 0x55 there and the reader must remove just the first 0x55.
  const std::vector<uint8_t> command{0x00, 0x12, 0x00, 0x00, 0x55, 0x69, 0x00};
  const std::vector<uint8_t> wire = HandFrame(command, off);
  const Heard heard = Feed(wire);
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], command);

  // The empty command: the length zero is itself stuffed.
  const Heard empty = Feed(HandFrame(std::vector<uint8_t>{}, off));
  ASSERT_EQ(empty.commands.size(), 1u);
  EXPECT_TRUE(empty.commands[0].empty());
}

TEST_F(DeviceFrameTest, PiecesAndNoiseFormOneStream) {
  HandScrambler off;
  // 255 is the longest command a one-byte length can describe.
  const std::vector<uint8_t> command = isp::test::RandomBytes(255, 11);
  const std::vector<uint8_t> wire = HandFrame(command, off);
  std::vector<uint8_t> noisy{0x12, 0x00, 0x34, 0x00, 0x00, 0x56};  // never three zeros
  // Cuts the frame inside its command, so no command may be reported until the rest arrives in the
  // next call.
  noisy.insert(noisy.end(), wire.begin(), wire.begin() + 249);
  Heard heard = Feed(noisy);
  EXPECT_TRUE(heard.commands.empty());
  heard = Feed(std::span<const uint8_t>(wire).subspan(249));
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], command);
}

TEST_F(DeviceFrameTest, KeyExchangeThenScrambledCommands) {
  // The tool adds C2 to its key and sends the result; the device starts from
  // those four bytes, and both advance with every plain byte.
  const uint32_t key = 0x89ABCDEF;
  HandScrambler tool{key, kC1, true};
  scrambler_.StartWith(key);
  const std::vector<std::vector<uint8_t>> commands{
      {0x59}, {0x00, 0x00, 0x00}, isp::test::RandomBytes(132, 5), {0x95}, {0x4C, 0x00, 0x01, 0x80}};
  for (const std::vector<uint8_t>& command : commands) {
    const Heard heard = Feed(HandFrame(command, tool));
    ASSERT_EQ(heard.commands.size(), 1u);
    EXPECT_EQ(heard.commands[0], command);
  }
  // Equal keys at the end show that both sides advanced by the same number of bytes, including the
  // zeros in the commands.
  EXPECT_EQ(scrambler_.Key(), tool.key);

  // A frame the device misses leaves the two keys apart: the next one fails.
  HandFrame({0x59}, tool);
  const Heard lost = Feed(HandFrame({0x59}, tool));
  EXPECT_TRUE(lost.commands.empty());
  EXPECT_EQ(lost.rejected, 1);
}

TEST_F(DeviceFrameTest, ResyncRunIsHeardBetweenFramesAndBreaksAFrame) {
  // Turns scrambling on first; otherwise finding it off after the resync would prove nothing.
  scrambler_.StartWith(0x1234);
  std::vector<uint8_t> wire;
  for (int i = 0; i < 3; ++i)
    wire.insert(wire.end(), scripted::ResyncBytes().begin(), scripted::ResyncBytes().end());
  Heard heard = Feed(wire);
  EXPECT_EQ(heard.resyncs, 3);
  EXPECT_FALSE(scrambler_.IsOn());

  HandScrambler off;
  std::vector<uint8_t> broken = HandFrame({0x11, 0x22, 0x33}, off);
  // Keeps the three zeros, the length 3 and the bytes 0x11, 0x22. The reader is still waiting for
  // 0x33 when the resync comes, and must give up the frame instead of taking those bytes as its
  // content.
  broken.resize(6);
  broken.insert(broken.end(), scripted::ResyncBytes().begin(), scripted::ResyncBytes().end());
  const std::vector<uint8_t> next = HandFrame({0x44}, off);
  broken.insert(broken.end(), next.begin(), next.end());
  heard = Feed(broken);
  EXPECT_EQ(heard.resyncs, 1);
  // Only the frame after the resync counts; the broken one must not appear as a command.
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], std::vector<uint8_t>{0x44});
}

}  // namespace
}  // namespace isp::sim
