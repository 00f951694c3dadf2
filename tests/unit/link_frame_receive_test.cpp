// SPDX-License-Identifier: GPL-2.0-or-later
// Frame receive: the hex-line and bus decoders, raw passthrough, the HID
// input buffer, the reply byte counter and the drain.

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_format.h"
#include "link/frame_codec.h"
#include "support/bytes.h"
#include "support/fake_link.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;
using test::Concat;
using test::LinkRig;

// Everything ReceiveByte hands out now, one call per byte read and decoded.
Bytes ReceiveAll(LinkRig& rig, std::size_t calls = 4096) {
  // A call that returns false does not end the loop, because a decoder can take in a byte without
  // having one to deliver yet. The number of calls must therefore be at least the number of bytes
  // fed, or the tail stays unread.
  Bytes got;
  for (std::size_t i = 0; i < calls; ++i) {
    uint8_t b = 0;
    if (rig.link.ReceiveByte(b)) got.push_back(b);
  }
  return got;
}

// The check of a hex-line reply, computed here from its definition.
std::string HexLineCheckText(const std::string& digits) {
  uint8_t c = 7;
  // The sum is cut to eight bits before the rotation, so a carry is lost: 0xDC plus '4' (0x34) is
  // 0x110, which becomes 0x10 and then 0x20.
  for (char ch : digits) c = std::rotl(static_cast<uint8_t>(c + static_cast<uint8_t>(ch)), 1);
  static const char* kDigits = "0123456789ABCDEF";
  // The braces list two characters, high nibble first, so 0xA2 becomes "A2".
  return {kDigits[c >> 4], kDigits[c & 15]};
}

// The line is a zero byte, "fl", the length digits, the payload digits, two check characters and
// "X". The check covers only the length and payload digits. Both are taken as given, so a case can
// make them disagree while the check stays right; a check passed in replaces the computed one.
Bytes HexLineReply(const std::string& lengthDigits, const std::string& payloadDigits,
                   std::optional<std::string> check = std::nullopt) {
  Bytes line{0x00};
  const std::string text = "fl" + lengthDigits + payloadDigits +
                           check.value_or(HexLineCheckText(lengthDigits + payloadDigits)) + "X";
  line.insert(line.end(), text.begin(), text.end());
  return line;
}

// Ties the helper to a fixed value, because other cases take their check from it. Starting at 7,
// the five digits lead through 0x6E, 0x3D, 0xDC and 0x20 to 0xA2.
TEST(HexLineReplyTest, CheckOracleMatchesTheExample) {
  EXPECT_EQ(HexLineCheckText("00141"), "A2");
}

// The right check in lower-case letters.
std::string LowerCaseCheck(const std::string& digits) {
  std::string check = HexLineCheckText(digits);
  // The inner cast is needed because tolower is undefined for a negative char; digits come back
  // unchanged.
  for (char& ch : check) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return check;
}

// Guards the LowerCaseCheck case below. The check of "0014A" is "C2", which has a letter to
// change; if it were digits only, the lower-case form would be the right check and the case would
// feed a good line.
TEST(HexLineReplyTest, LowerCaseCheckDiffersFromTheRightOne) {
  EXPECT_NE(LowerCaseCheck("0014A"), HexLineCheckText("0014A"));
}

// The name becomes the suffix of the generated test, so it must be unique within the list and hold
// only characters that gtest accepts.
struct HexLineCase {
  const char* name;
  Bytes wire;
  Bytes delivered;
};

class HexLineDecoderTest : public ::testing::TestWithParam<HexLineCase> {};

// Each case runs for both types, with a new rig every time so that a half-read line cannot carry
// over from one type to the next.
TEST_P(HexLineDecoderTest, DeliversThePayloadOfGoodLinesOnly) {
  for (uint16_t type : {24, 86}) {
    LinkRig rig;
    rig.OpenQuietly();
    rig.state.DeviceType = type;
    rig.serial.Feed(GetParam().wire);
    EXPECT_EQ(ReceiveAll(rig), GetParam().delivered) << "type " << type;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HexLineDecoderTest,
    ::testing::Values(
        HexLineCase{"Good", Concat({{0x00}, BytesOf("fl00141A2X")}), {0x41}},
        HexLineCase{"TwoBytes", HexLineReply("002", "41FF"), {0x41, 0xFF}},
        HexLineCase{"Empty", HexLineReply("000", ""), {}},
        HexLineCase{"WrongCheck", Concat({{0x00}, BytesOf("fl00141A3X")}), {}},
        HexLineCase{"LowerCaseCheck", HexLineReply("001", "4A", LowerCaseCheck("0014A")), {}},
        HexLineCase{"LowerCasePayload", HexLineReply("001", "4a"), {}},
        HexLineCase{"LengthMismatch", HexLineReply("002", "41"), {}},
        HexLineCase{"LengthTooShort", HexLineReply("001", "4142"), {}},
        HexLineCase{"UpperCaseFl", Concat({{0x00}, BytesOf("FL00141A2X")}), {}},
        HexLineCase{"NoiseBeforeZero", Concat({BytesOf("garbage"), HexLineReply("001", "41")}), {0x41}},
        HexLineCase{"ZeroRestartsTheLine",
                    Concat({{0x00}, BytesOf("fl0014"), HexLineReply("001", "42")}), {0x42}},
        HexLineCase{"TwoLines", Concat({HexLineReply("001", "01"), HexLineReply("001", "02")}),
                    {0x01, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

// The length digits 12C are 300, more than the decoder hands out. The expected bytes are the first
// 255, with the values 0 to 254; the rest is cut off and does not fail the line.
TEST(HexLineDecoderTest, LongPayloadIsCutTo255Bytes) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 24;
  std::string digits;
  Bytes payload;
  for (int i = 0; i < 300; ++i) {
    payload.push_back(static_cast<uint8_t>(i));
    digits += HexText(static_cast<uint32_t>(i), 2);
  }
  rig.serial.Feed(HexLineReply("12C", digits));
  EXPECT_EQ(ReceiveAll(rig), Bytes(payload.begin(), payload.begin() + 255));
}

// A line far too long must neither deliver anything nor spoil the good line behind it, whose zero
// byte starts afresh.
TEST(HexLineDecoderTest, OverlongLineIsDroppedWithoutHarm) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 24;
  Bytes wire{0x00, 'f', 'l'};
  wire.insert(wire.end(), 3000, '1');
  wire.push_back('X');
  rig.serial.Feed(wire);
  rig.serial.Feed(HexLineReply("001", "41"));
  // The two feeds are 3004 and 11 bytes, so 8192 calls are enough to reach the end of the good
  // line.
  EXPECT_EQ(ReceiveAll(rig, 8192), Bytes{0x41});
}

// --- Bus replies ---------------------------------------------------------------------

Bytes BusReply(Bytes message) { return BuildBusFrame(1, message); }

struct BusCase {
  const char* name;
  Bytes wire;
  Bytes delivered;
};

class BusDecoderTest : public ::testing::TestWithParam<BusCase> {};

// The message's first byte is checked and consumed by the decoder's side of the link, so a reply
// carrying 55 66 delivers only 66.
TEST_P(BusDecoderTest, DeliversTheMessageWithoutItsFirstByte) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 200;
  rig.serial.Feed(GetParam().wire);
  EXPECT_EQ(ReceiveAll(rig), GetParam().delivered);
}

Bytes WithCheckBroken(Bytes frame) {
  // The last byte is the low half of the check; flipping one bit makes the check wrong and leaves
  // the length and the message as they were.
  frame.back() ^= 0x01;
  return frame;
}

// Spoils the mark and then computes the check again, so that the mark alone can be the reason for
// dropping the reply.
Bytes WithoutMark(Bytes message) {
  Bytes frame = BusReply(message);
  // Index 5 follows two FF leads, two address bytes and the length byte.
  frame[5] = 0xFE;
  // The check leaves out the two leads in front and its own two bytes at the end. For a two-byte
  // message the frame has 10 bytes and the check covers the six at index 2 to 7.
  const uint16_t check = BusCheck(std::span(frame).subspan(2, frame.size() - 4));
  frame[frame.size() - 2] = static_cast<uint8_t>(check >> 8);
  frame.back() = static_cast<uint8_t>(check);
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BusDecoderTest,
    ::testing::Values(
        BusCase{"Len2DeliversNothing", BusReply({0x55}), {}},
        BusCase{"Len3DeliversTheSecondByte", BusReply({0x55, 0x66}), {0x66}},
        BusCase{"Longer", BusReply({0x01, 0x02, 0x03, 0x04}), {0x02, 0x03, 0x04}},
        BusCase{"GarbageBefore", Concat({{0x12, 0xFF, 0xFF}, BusReply({0x55, 0x66})}), {0x66}},
        BusCase{"RunOfLeads", Concat({{0xFF, 0xFF, 0xFF, 0xFF}, BusReply({0x55, 0x66})}), {0x66}},
        BusCase{"WrongCheckThenGood",
                Concat({WithCheckBroken(BusReply({0x55, 0x01})), BusReply({0x55, 0x02})}), {0x02}},
        BusCase{"WrongMark", WithoutMark({0x55, 0x66}), {}},
        BusCase{"TwoReplies", Concat({BusReply({0x55, 0x01}), BusReply({0x55, 0x02})}),
                {0x01, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusDecoderTest, GarbageExampleResynchronisesOnTheLastLeadPair) {
  // 12 FF FF FF FF 00 ...: the reply starts at the FF FF before the 00.
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 200;
  Bytes wire{0x12, 0xFF, 0xFF};
  const Bytes reply = BuildBusFrame(0x0001, Bytes{0x55, 0x66});
  wire.insert(wire.end(), reply.begin(), reply.end());
  // Makes sure that the wire really holds four FF in a row; without them the case would not test
  // which pair is the start.
  ASSERT_EQ(Bytes(wire.begin(), wire.begin() + 6), (Bytes{0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  rig.serial.Feed(wire);
  EXPECT_EQ(ReceiveAll(rig), Bytes{0x66});
}

// A length byte that no 255-byte frame can hold is not a reply's start: the
// decoder looks for the next one instead of staying deaf until the next send.
TEST(BusDecoderTest, OverlongLenIsSkippedAndTheNextReplyDelivered) {
  struct Case {
    const char* name;
    Bytes blocked;
  };
  // Besides the counted bytes a frame has seven more: two leads, two address bytes, the length and
  // two check bytes. Length 249 would thus need 256 bytes. In CutOffReply the next reply's two FF
  // are first read as the second address byte and as length 255, and must still serve as that
  // reply's leads.
  const Case cases[] = {
      {"Len249", {0xFF, 0xFF, 0x00, 0x01, 0xF9, 0xFF, 0x10, 0x20}},
      {"Len255", {0xFF, 0xFF, 0x00, 0x01, 0xFF}},
      // A reply cut off after three bytes: the next reply's FF becomes its length.
      {"CutOffReply", {0xFF, 0xFF, 0xA9}},
  };
  for (const Case& c : cases) {
    LinkRig rig;
    rig.OpenQuietly();
    rig.state.DeviceType = 200;
    // The same address that BusReply puts into its frames.
    rig.state.BusAddress = 1;
    rig.serial.Feed(c.blocked);
    rig.serial.Feed(BusReply({0x55, 0x66}));
    EXPECT_EQ(ReceiveAll(rig), Bytes{0x66}) << c.name;
  }
}

// The longest length that fits (248: 255 bytes in all) is still a reply.
TEST(BusDecoderTest, LongestFittingReplyIsDelivered) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 200;
  // With the mark, 247 message bytes give length 248, and the seven other bytes bring the frame to
  // 255.
  Bytes message(247, 0x33);
  message[0] = 0x55;
  const Bytes frame = BusReply(message);
  ASSERT_EQ(frame.size(), 255u);
  rig.serial.Feed(frame);
  // One byte fewer than the message, as the leading 0x55 is not delivered.
  EXPECT_EQ(ReceiveAll(rig), Bytes(246, 0x33));
}

// Raw bytes are counted, whether or not they form a reply. The 300 bytes must stop the count at
// 255; a wrapping byte counter would show 44.
TEST(BusDecoderTest, ReplyCounterCountsFromTheLastBusFrameAndSaturates) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 200;
  rig.serial.Feed(Bytes(300, 0x12));
  ReceiveAll(rig);
  EXPECT_EQ(rig.link.ReplyByteCount(), 255);

  // Even an empty bus frame sets the count back to zero, so the two bytes fed next are counted
  // from there.
  rig.link.SendFrame(Bytes{}, 0);
  EXPECT_EQ(rig.link.ReplyByteCount(), 0);
  rig.serial.Feed(Bytes{0xFF, 0x01});
  ReceiveAll(rig);
  EXPECT_EQ(rig.link.ReplyByteCount(), 2);
}

// With the flag for 199 set, the bus decoder is bypassed: the FF FF leads come out as data and the
// reply counter does not move.
TEST(BusDecoderTest, DirectConverterIsPassedThrough) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.packages.SetFlag(199, true);
  rig.state.DeviceType = 199;
  rig.serial.Feed(Bytes{0xFF, 0xFF, 0x3F});
  EXPECT_EQ(ReceiveAll(rig), (Bytes{0xFF, 0xFF, 0x3F}));
  EXPECT_EQ(rig.link.ReplyByteCount(), 0);
}

TEST(RawReceiveTest, EveryByteIsHandedOutUnchangedAndInOrder) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 95;  // XN framing is for sending only
  Bytes data;
  // Every byte value occurs once, among them the 0x00 and 0xFF that the two decoders treat as the
  // start of a reply.
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<uint8_t>(255 - i));
  rig.serial.Feed(data);
  EXPECT_EQ(ReceiveAll(rig), data);
}

// --- HID input buffer ----------------------------------------------------------------

TEST(HidReceiveTest, HandsOutTheAvailableBytesThenNothing) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 100;
  Bytes report(64);
  // Values start at 1, so a byte left at its initial 0 cannot pass for the first report byte.
  for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<uint8_t>(i + 1);
  // A byte waiting on the COM port shows up in the result if the HID path ever falls back to the
  // port.
  rig.serial.Feed(Bytes{0x99});
  // Only 32 of the 64 bytes are declared available, so the second half of the report must not be
  // handed out.
  rig.link.DeliverHidInput(report, 32);

  Bytes got;
  for (int i = 0; i < 32; ++i) {
    uint8_t b = 0;
    ASSERT_TRUE(rig.link.ReceiveByte(b)) << "call " << i;
    got.push_back(b);
  }
  uint8_t b = 0;
  EXPECT_FALSE(rig.link.ReceiveByte(b));
  EXPECT_EQ(got, Bytes(report.begin(), report.begin() + 32));
  EXPECT_EQ(rig.serial.readCalls, 0u) << "the COM port is not touched";
}

TEST(HidReceiveTest, CountBeyondTheBufferStopsAtItsEnd) {
  LinkRig rig;
  rig.state.DeviceType = 131;
  // The claimed count is larger than both the data given and the buffer. No more than 1023 bytes
  // come out, and the available count still ends at exactly 0.
  rig.link.DeliverHidInput(Bytes(2000, 0x5A), 5000);
  std::size_t handedOut = 0;
  for (int i = 0; i < 5000; ++i) {
    uint8_t b = 0;
    if (rig.link.ReceiveByte(b)) ++handedOut;
  }
  EXPECT_EQ(handedOut, 1023u);
  EXPECT_EQ(rig.link.HidBytesAvailable(), 0);
}

TEST(HidReceiveTest, NegativeCountHandsOutNothing) {
  LinkRig rig;
  rig.state.DeviceType = 100;
  // A negative count must read as nothing available; taken as unsigned it would be a huge one.
  rig.link.DeliverHidInput(Bytes{1, 2}, -3);
  uint8_t b = 0;
  EXPECT_FALSE(rig.link.ReceiveByte(b));
}

// --- Drain -----------------------------------------------------------------------------

TEST(DrainInputTest, WaitsForSilenceAndForgetsPartialReplies) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 24;
  rig.SyncTick();
  const Bytes line = HexLineReply("001", "41");
  // Holds back the last three bytes, the two check characters and the "X".
  rig.serial.Feed(Bytes(line.begin(), line.end() - 3));  // a partial line
  // Bytes follow at 300 to 1500 ms. Each gap is shorter than the 800 ms of silence that the drain
  // waits for, so every byte starts the wait again.
  for (int i = 1; i <= 5; ++i) rig.serial.Feed(Bytes{0x31}, static_cast<uint32_t>(i * 300));
  const uint32_t start = rig.host.now;

  rig.link.DrainInput();

  const uint32_t lastByte = start + 1500;
  EXPECT_GE(rig.host.now, lastByte + 800);
  EXPECT_LE(rig.host.now, lastByte + 900);
  EXPECT_FALSE(rig.state.StopRequest);
  // The held-back end arrives after the drain. With the beginning forgotten, it belongs to no line
  // and delivers nothing.
  rig.serial.Feed(Bytes(line.end() - 3, line.end()));
  EXPECT_TRUE(ReceiveAll(rig).empty()) << "the partial line was forgotten";
}

TEST(DrainInputTest, EmptiesTheRingAndTheHidBuffer) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 5;
  rig.serial.Feed(Bytes{1, 2, 3});
  uint8_t b = 0;
  // One byte is taken first, so the drain meets a reply that has already been partly read.
  rig.link.ReceiveByte(b);
  rig.link.DrainInput();
  EXPECT_TRUE(ReceiveAll(rig).empty());

  rig.state.DeviceType = 100;
  rig.link.DeliverHidInput(Bytes{1, 2}, 2);
  rig.link.DrainInput();
  EXPECT_EQ(rig.link.HidBytesAvailable(), 0);
}

// A reply still coming in ends the drain only once it is over; a line that
// never rests ends it after five seconds, and with it the cycle.
TEST(DrainInputTest, ALineThatNeverRestsEndsTheCycle) {
  struct Case {
    uint32_t everyMs;   // one byte this often
    uint32_t forMs;     // for this long
    bool quiet;         // the drain saw the line fall silent
    uint32_t endsAtMs;  // when the drain returns, from its start
  };
  // In the first case the gaps of 600 ms stay under the 800 ms of silence, and the last byte at
  // 3600 lets the drain end at 4400, before the bound of 5000. The other two keep sending until
  // 30000, so only the bound can end them.
  const Case cases[] = {
      {600, 3600, true, 3600 + 800},  // slow bytes, silent before the bound
      {50, 30000, false, 5000},       // a line that never rests
      {1, 30000, false, 5000},        // noise at wire pace
  };
  for (const Case& c : cases) {
    LinkRig rig;
    rig.OpenQuietly();
    rig.SyncTick();
    for (uint32_t at = 0; at <= c.forMs; at += c.everyMs) rig.serial.Feed(Bytes{0x55}, at);
    const uint32_t start = rig.host.now;
    EXPECT_EQ(rig.link.DrainInput(), c.quiet) << c.everyMs;
    // Giving up leaves two traces that must agree: the reason in GaveUp and the StopRequest that
    // ends the cycle. A drain that saw silence sets neither.
    EXPECT_EQ(rig.state.GaveUp, c.quiet ? DeviceLost::No : DeviceLost::NeverQuiet) << c.everyMs;
    EXPECT_EQ(rig.state.StopRequest, !c.quiet) << c.everyMs;
    EXPECT_GE(rig.host.now - start, c.endsAtMs) << c.everyMs;
    EXPECT_LE(rig.host.now - start, c.endsAtMs + 110) << c.everyMs;
  }
}

TEST(DrainInputTest, StopEndsTheDrain) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.SyncTick();
  // Bytes every 100 ms up to 9900 rule out an end by silence. Without the stop at 2000 the drain
  // would go on to its five-second bound.
  for (int i = 0; i < 100; ++i) rig.serial.Feed(Bytes{0x31}, static_cast<uint32_t>(i * 100));
  rig.host.After(2000, [&] { rig.state.StopRequest = true; });
  rig.link.DrainInput();
  EXPECT_LT(rig.host.now, 2100u);
}

}  // namespace
}  // namespace isp
