// SPDX-License-Identifier: GPL-2.0-or-later
// ISP command send: the command frame, the stream scrambler, stuffing, long
// commands, bus and HID routing, the keep-alive re-arm and the key exchange.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "support/bytes.h"
#include "support/fake_link.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LinkRig;

// The device's side of the stream scrambler, written from its definition.
class DeviceDescrambler {
 public:
  DeviceDescrambler(uint32_t key, uint32_t c1) : key_(key), c1_(c1) {}

  // Undoes the four steps of Scramble in reverse order, last step first. With the key 0x04030201,
  // the byte 0x05 goes to 0x01, 0x02, 0x00 and back to the plain 0x01.
  uint8_t Plain(uint8_t y) {
    uint8_t b = static_cast<uint8_t>(y - (key_ >> 24));
    b ^= static_cast<uint8_t>(key_ >> 16);
    b = static_cast<uint8_t>(b - (key_ >> 8));
    b ^= static_cast<uint8_t>(key_);
    // The next key depends on the plain byte, so this must come after the byte is recovered. Both
    // sides stay in step only while every byte is read correctly; one wrong byte spoils all that
    // follow.
    key_ = std::rotl(~key_ + c1_, 3) + b;
    return b;
  }
  // Lets a test compare the device's key with PassRandom after the last frame.
  uint32_t Key() const { return key_; }

 private:
  // Changes with each byte and is never reset, so one object must read all frames in the order
  // they were sent.
  uint32_t key_;
  uint32_t c1_;
};

// What the boot loader reads from a scrambled frame: the length as sent, the
// rest descrambled with its own copy of the key.
std::optional<Bytes> DeviceReads(const Bytes& wire, DeviceDescrambler& device) {
  // Stuffing is applied to the scrambled bytes, so it has to be removed before the descrambling.
  std::optional<Bytes> inner = test::UnstuffCommandFrame(wire);
  if (!inner) return std::nullopt;
  // Starts at 1 because the length byte at index 0 goes out plain; running it through Plain would
  // advance the key one step too far.
  for (std::size_t i = 1; i < inner->size(); ++i) (*inner)[i] = device.Plain((*inner)[i]);
  return inner;
}

// Type 5 sends the command frame without a further wrapper, so the written bytes can be compared
// directly. Tests for other types overwrite DeviceType afterwards.
struct CommandRig : LinkRig {
  CommandRig() {
    state.DeviceType = 5;
    OpenQuietly();
    SyncTick();
  }
};

// After three zeros and the length come the command, two check bytes and the end 00 69. In the
// first frame the check is E2 00, and its zero is followed by a stuffed 55 so that it cannot be
// taken for part of the end. The second frame has no zero inside and needs no stuffing.
TEST(SendCommandTest, ExamplesWithTheScramblerOff) {
  CommandRig rig;
  rig.link.SendCommand(Bytes{0x01});
  rig.link.SendCommand(Bytes{0x8A, 0x80, 0xC1});
  EXPECT_EQ(rig.serial.Writes(),
            (std::vector<Bytes>{
                {0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x55, 0x00, 0x69},
                {0x00, 0x00, 0x00, 0x03, 0x8A, 0x80, 0xC1, 0x98, 0x5E, 0x00, 0x69}}));
}

// The command frame is built first and then wrapped whole in the XN frame.
TEST(SendCommandTest, FrameGoesThroughTheFramingOfTheType) {
  CommandRig rig;
  rig.state.DeviceType = 95;
  rig.link.SendCommand(Bytes{0x01});
  EXPECT_EQ(rig.serial.Written(),
            BuildXnFrame(XnFlag(95), BuildPlainIspFrame(Bytes{0x01})));
}

TEST(ScrambleTest, OneStepByHand) {
  CommandRig rig;
  // With this constant at zero the key step is short enough to work out by hand.
  rig.values.scramblerC1 = 0;
  rig.state.ScramblerOn = true;
  rig.state.PassRandom = 0x04030201;
  // ((0x01 ^ 0x01) + 0x02) ^ 0x03) + 0x04 = 0x05; K = rotl(~K, 3) + 1.
  EXPECT_EQ(rig.link.Scramble(0x01), 0x05);
  // The complement of 0x04030201 is 0xFBFCFDFE; rotated left by three it is 0xDFE7EFF7, and adding
  // the plain byte 1 gives 0xDFE7EFF8.
  EXPECT_EQ(rig.state.PassRandom, 0xDFE7EFF8u);
}

// While the scrambler is off the key must stand still too, not only the bytes pass unchanged.
TEST(ScrambleTest, IdentityWhileOff) {
  CommandRig rig;
  rig.state.PassRandom = 0x12345678;
  for (int b = 0; b < 256; ++b) EXPECT_EQ(rig.link.Scramble(static_cast<uint8_t>(b)), b);
  EXPECT_EQ(rig.state.PassRandom, 0x12345678u);
}

class ScrambledFrameTest : public ::testing::TestWithParam<uint32_t> {};

// The device model starts with the same key and must recover both frames. The check bytes are
// scrambled as well, so they also move the key on.
TEST_P(ScrambledFrameTest, DeviceRecoversCommandAndCheckBytes) {
  CommandRig rig;
  rig.state.ScramblerOn = true;
  rig.state.PassRandom = GetParam();
  DeviceDescrambler device(GetParam(), rig.values.scramblerC1);
  const Bytes command = test::RandomBytes(40, GetParam());

  rig.link.SendCommand(command);
  rig.link.SendCommand(command);  // the key runs on from frame to frame

  const auto writes = rig.serial.Writes();
  ASSERT_EQ(writes.size(), 2u);
  // Check bytes are computed from the plain bytes, as in the unscrambled frame.
  const std::optional<Bytes> plain = test::UnstuffCommandFrame(BuildPlainIspFrame(command));
  ASSERT_TRUE(plain.has_value());
  // The order matters: the one device object carries its key from the first frame into the second.
  // The same command is scrambled with a different key each time, yet both must read back as the
  // same plain frame.
  for (const Bytes& wire : writes) EXPECT_EQ(DeviceReads(wire, device), plain);
  EXPECT_EQ(rig.state.PassRandom, device.Key());
}

// The keys include all bits clear, all bits set and a mix of 00 and FF bytes, where carries and
// unchanged bytes are the most likely to show a mistake.
INSTANTIATE_TEST_SUITE_P(Keys, ScrambledFrameTest,
                         ::testing::Values(0u, 1u, 0x89ABCDEFu, 0xFFFFFFFFu, 0x00FF00FFu));

// Stuffing looks at the byte as sent. With key 0 the plain 0x00 stays 0x00 on the wire, so a 55
// must follow it.
TEST(SendCommandTest, ScrambledZeroIsStuffed) {
  CommandRig rig;
  rig.state.ScramblerOn = true;
  rig.state.PassRandom = 0;  // the first byte scrambles to itself
  rig.link.SendCommand(Bytes{0x00});
  const Bytes wire = rig.serial.Written();
  ASSERT_GE(wire.size(), 6u);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x55}));
  DeviceDescrambler device(0, rig.values.scramblerC1);
  EXPECT_EQ(DeviceReads(wire, device), test::UnstuffCommandFrame(BuildPlainIspFrame(Bytes{0x00})));
}

// Even before stuffing the frame has 263 bytes: three zeros, the length, 255 command bytes, two
// check bytes and the two at the end. It therefore cannot leave in one write of at most 255, and
// the pieces put together must still be the unbroken frame.
TEST(SendCommandTest, LongCommandLeavesInPieces) {
  CommandRig rig;
  const Bytes command = test::RandomBytes(255, 3);
  rig.link.SendCommand(command);
  const auto writes = rig.serial.Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_TRUE(writes[0].size() == 249 || writes[0].size() == 250) << writes[0].size();
  for (const Bytes& w : writes) EXPECT_LE(w.size(), 255u);
  EXPECT_EQ(rig.serial.Written(), BuildPlainIspFrame(command));
}

// The length is a single byte. The expected frame is built from the first 255 bytes, so its length
// and check have to describe the cut command.
TEST(SendCommandTest, CommandLongerThan255BytesIsCut) {
  CommandRig rig;
  const Bytes command = test::RandomBytes(300, 4);
  rig.link.SendCommand(command);
  EXPECT_EQ(rig.serial.Written(), BuildPlainIspFrame(Bytes(command.begin(), command.begin() + 255)));
}

// The bus frame replaces the command frame altogether. ScramblerOn is set to show that these types
// send the command plain all the same.
TEST(SendCommandTest, BusTypesSendTheBareCommandInABusFrame) {
  for (uint16_t type : {193, 199, 207}) {
    CommandRig rig;
    rig.state.DeviceType = type;
    rig.state.BusAddress = 7;
    rig.state.ScramblerOn = true;
    rig.link.SendCommand(Bytes{0x49, 0x00});
    EXPECT_EQ(rig.serial.Written(), BuildBusFrame(7, Bytes{0x49, 0x00})) << "type " << type;
  }
}

// The package flag, not the type number alone, decides the route: the same 199 gets a bus frame in
// the test above.
TEST(SendCommandTest, DirectBusConverterGetsTheCommandFrame) {
  CommandRig rig;
  rig.packages.SetFlag(199, true);
  rig.state.DeviceType = 199;
  rig.link.SendCommand(Bytes{0x01});
  EXPECT_EQ(rig.serial.Written(), BuildPlainIspFrame(Bytes{0x01}));
}

TEST(SendCommandTest, HidTypesGoToTheHidSender) {
  CommandRig rig;
  rig.state.DeviceType = 105;
  std::vector<Bytes> sent;
  // The span is copied within the call, so the test does not rely on the sender's buffer
  // afterwards.
  rig.link.SetHidSender([&](std::span<const uint8_t> c) { sent.emplace_back(c.begin(), c.end()); });
  rig.link.DeliverHidInput(Bytes{1, 2, 3}, 3);

  rig.link.SendCommand(Bytes{0x49, 0x44});

  EXPECT_EQ(sent, (std::vector<Bytes>{{0x49, 0x44}}));
  EXPECT_EQ(rig.link.HidBytesAvailable(), 0) << "an unread reply is discarded";
  EXPECT_TRUE(rig.serial.Writes().empty());
}

// A missing sender must not crash, nor send the command to the COM port instead.
TEST(SendCommandTest, HidTypeWithoutSenderSendsNothing) {
  CommandRig rig;
  rig.state.DeviceType = 138;
  rig.link.SendCommand(Bytes{0x49});
  EXPECT_TRUE(rig.serial.Writes().empty());
}

// A running count goes back to 8. Zero means not running, and sending a command must not start it.
TEST(SendCommandTest, RearmsARunningKeepAlive) {
  CommandRig rig;
  rig.state.KeepAliveTicks = 3;
  rig.link.SendCommand(Bytes{0x59});
  EXPECT_EQ(rig.state.KeepAliveTicks, 8);
  rig.state.KeepAliveTicks = 0;
  rig.link.SendCommand(Bytes{0x59});
  EXPECT_EQ(rig.state.KeepAliveTicks, 0);
}

// --- KeyExchange -----------------------------------------------------------------------

const Bytes kResync{0x00, 0x00, 0x01, 0x00, 0xBA};

// Matches the unscrambled, unwrapped frame: three zeros, length 5 for C4 and four key bytes, then
// C4 itself. The resync has only five bytes and a 1 at index 2, so it does not match.
bool IsKeyCommand(std::span<const uint8_t> w) {
  return w.size() > 5 && w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 5 && w[4] == 0xC4;
}

TEST(KeyExchangeTest, NeverScrambledTypesSendNothing) {
  for (uint16_t type : {109, 100, 159, 193, 199, 207}) {
    CommandRig rig;
    rig.state.DeviceType = type;
    // Set beforehand to show that the call switches the scrambler off for these types, besides
    // returning false.
    rig.state.ScramblerOn = true;
    EXPECT_FALSE(rig.link.KeyExchange());
    EXPECT_FALSE(rig.state.ScramblerOn) << "type " << type;
    EXPECT_TRUE(rig.serial.Writes().empty()) << "type " << type;
  }
}

// The device type decides, not the effective type: 199 is in 193..207 also where it is
// connected directly and its effective type is 30199.
TEST(KeyExchangeTest, DirectBusConverterIsNeverScrambledEither) {
  CommandRig rig;
  rig.packages.SetFlag(199, true);
  rig.state.DeviceType = 199;
  ASSERT_EQ(rig.link.EffectiveType(199), 30199);
  rig.state.ScramblerOn = true;
  EXPECT_FALSE(rig.link.KeyExchange());
  EXPECT_FALSE(rig.state.ScramblerOn);
  EXPECT_TRUE(rig.serial.Writes().empty());
  // And what follows goes out plain.
  rig.link.SendCommand(Bytes{0x01});
  EXPECT_EQ(rig.serial.Written(), BuildPlainIspFrame(Bytes{0x01}));
}

TEST(KeyExchangeTest, AcknowledgedRoundHandsOverTheNextKey) {
  CommandRig rig;
  rig.state.PassRandom = 0x11223344;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // Only the key command is answered, so the three resyncs have to go out without waiting for a
    // reply.
    if (IsKeyCommand(w)) rig.serial.Feed(Bytes{0x2B}, 40);
  };

  EXPECT_TRUE(rig.link.KeyExchange());

  // The constant is added before the key is sent, so the device receives the new key and not the
  // old PassRandom.
  const uint32_t key = 0x11223344u + rig.values.scramblerC2;
  // Low byte first: a key of 0x11223344 would go out as 44 33 22 11.
  const Bytes keyCommand{0xC4, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                         static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  EXPECT_EQ(rig.serial.Writes(),
            (std::vector<Bytes>{kResync, kResync, kResync, BuildPlainIspFrame(keyCommand)}));
  EXPECT_EQ(rig.state.PassRandom, key);
  EXPECT_TRUE(rig.state.ScramblerOn);
}

// Each round sends three resyncs and one key command, which makes 16 writes in four rounds, and
// waits about a second. The key moves on by scramblerC2 every round. False reports only the
// missing acknowledgement; the scrambler is on regardless.
TEST(KeyExchangeTest, SilentDeviceTakesFourRoundsAndStillScrambles) {
  CommandRig rig;
  const uint32_t start = rig.host.now;
  rig.state.PassRandom = 5;

  EXPECT_FALSE(rig.link.KeyExchange());

  std::size_t keyCommands = 0;
  for (const Bytes& w : rig.serial.Writes()) keyCommands += IsKeyCommand(w) ? 1 : 0;
  EXPECT_EQ(keyCommands, 4u);
  EXPECT_EQ(rig.serial.Writes().size(), 16u);
  EXPECT_TRUE(rig.state.ScramblerOn);
  EXPECT_EQ(rig.state.PassRandom, 5u + 4u * rig.values.scramblerC2);
  EXPECT_GE(rig.host.now - start, 4u * 1000u);
  EXPECT_LE(rig.host.now - start, 4u * 1020u);
}

TEST(KeyExchangeTest, AnyByteEndsTheRoundButOnlyPlusSucceeds) {
  CommandRig rig;
  int round = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The first two rounds get 0x3F and the third gets "+". Three answers after 10 ms each keep
    // the total under 100 ms, which shows that a wrong answer ends the round at once and not after
    // a full second.
    if (IsKeyCommand(w)) rig.serial.Feed(Bytes{++round == 3 ? uint8_t{0x2B} : uint8_t{0x3F}}, 10);
  };
  const uint32_t start = rig.host.now;
  EXPECT_TRUE(rig.link.KeyExchange());
  EXPECT_EQ(round, 3);
  EXPECT_LT(rig.host.now - start, 100u);
}

// A byte that was there before the key went out (a prompt the boot loader
// repeated while the tool was busy, a late answer of an earlier round) is not
// the key's answer. Taken as one, it failed the round, the next round took
// the first round's "+", and the second "+" was left over: every later
// command then took the acknowledgement meant for the one before it.
TEST(KeyExchangeTest, AByteThatCameBeforeTheKeyIsNotItsAnswer) {
  CommandRig rig;
  // The port was last read empty and no wait ended since; the byte came after.
  uint8_t none = 0;
  ASSERT_FALSE(rig.link.ReceiveByte(none));
  rig.serial.Feed(Bytes{0x3F});
  std::size_t keyCommands = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (!IsKeyCommand(w)) return;
    ++keyCommands;
    rig.serial.Feed(Bytes{0x2B}, 10);
  };
  EXPECT_TRUE(rig.link.KeyExchange());
  EXPECT_EQ(keyCommands, 1u);
  // Nothing is left over for the next command to take as its acknowledgement.
  rig.host.now += 100;
  uint8_t leftOver = 0;
  EXPECT_FALSE(rig.link.ReceiveByte(leftOver)) << "left over: " << int{leftOver};
}

TEST(KeyExchangeTest, RelayTypesPauseAfterEachResync) {
  CommandRig rig;
  rig.state.DeviceType = 95;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The XN frame puts five bytes in front, so the C4 at index 4 of the plain frame is found at
    // index 9. A wrapped resync has BA there.
    if (w.size() > 9 && w[5] == 0x00 && w[9] == 0xC4) rig.serial.Feed(Bytes{0x2B});
  };
  EXPECT_TRUE(rig.link.KeyExchange());
  // The list is exact: one pause for each of the three resyncs and none after the key command.
  EXPECT_EQ(rig.host.sleeps, (std::vector<uint32_t>{125, 125, 125}));
  EXPECT_EQ(rig.serial.Writes()[0], BuildXnFrame(XnFlag(95), kResync));
}

TEST(KeyExchangeTest, StopEndsTheRounds) {
  CommandRig rig;
  // At 1500 ms the first round has timed out and the second is waiting, so two key commands have
  // been sent and a third must not follow.
  rig.host.After(1500, [&] { rig.state.StopRequest = true; });
  EXPECT_FALSE(rig.link.KeyExchange());
  std::size_t keyCommands = 0;
  for (const Bytes& w : rig.serial.Writes()) keyCommands += IsKeyCommand(w) ? 1 : 0;
  EXPECT_EQ(keyCommands, 2u);
  EXPECT_TRUE(rig.state.ScramblerOn);
}

}  // namespace
}  // namespace isp
