// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/secure_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "link/aes_cbc.h"
#include "link/crc32_mpeg2.h"
#include "support/bytes.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, kAesKeySize>;
using test::Concat;
using test::RandomBytes;

// ---- CRC-32/MPEG-2 ----

// Bit by bit, as the definition reads: the reference for the table.
uint32_t BitwiseCrc(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t b : bytes) {
    // The byte enters at the top, as this CRC works from the highest bit down. There is no bit
    // reversal and no final XOR.
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

TEST(Crc32Mpeg2, CheckValueAndEmptyRun) {
  constexpr std::string_view kDigits = "123456789";
  const Bytes digits(kDigits.begin(), kDigits.end());
  EXPECT_EQ(Crc32Mpeg2(digits), 0x0376E6E7U);
  // With no input the start value comes back unchanged, be it the default or one passed in.
  EXPECT_EQ(Crc32Mpeg2({}), 0xFFFFFFFFU);
  EXPECT_EQ(Crc32Mpeg2({}, 0x12345678), 0x12345678U);
}

TEST(Crc32Mpeg2, EveryTableEntryMatchesTheBitwiseDefinition) {
  Bytes everyByte(256);
  for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Crc32Mpeg2(everyByte), BitwiseCrc(everyByte));
  const Bytes random = RandomBytes(1000, 3);
  EXPECT_EQ(Crc32Mpeg2(random), BitwiseCrc(random));
}

TEST(Crc32Mpeg2, ContinuesAcrossPieces) {
  const Bytes bytes = RandomBytes(40, 4);
  const uint32_t whole = Crc32Mpeg2(bytes);
  // Includes both ends, where one piece is empty. Chaining works because no final XOR is applied:
  // the result of the first piece is directly the start value of the second.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    const std::span<const uint8_t> all(bytes);
    EXPECT_EQ(Crc32Mpeg2(all.subspan(split), Crc32Mpeg2(all.first(split))), whole) << split;
  }
}

// ---- Messages ----

Key MakeKey(uint32_t seed) {
  // The same seed gives the same key, so tests can repeat it; different seeds keep the two
  // directions apart.
  const Bytes bytes = RandomBytes(kAesKeySize, seed);
  Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Hands out start, start + 1, ... and counts the calls.
struct CountingRandom {
  uint8_t next;
  std::size_t calls = 0;
  std::function<uint8_t()> Generator() {
    // The function refers to this object, so the object must outlive it and must not move. `next`
    // wraps from 255 to 0.
    return [this] {
      ++calls;
      return next++;
    };
  }
};

uint32_t ReadBigEndian(const Bytes& bytes, std::size_t at) {
  // The casts come first because a byte would otherwise be shifted as a signed int, and 24 places
  // can reach the sign bit.
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// A reply as the device builds it: leadCount 0xFF, H = 0, Lo = L, then the
// encrypted text of 4 random bytes, payload, padding and check.
Bytes DeviceReply(const Bytes& payload, const Key& key, uint32_t seed, std::size_t leadCount = 3) {
  // Only one byte of length is kept, so payloads have to stay below 256 bytes.
  const auto length = static_cast<uint8_t>(payload.size());
  Bytes text = RandomBytes(4, seed);
  text.insert(text.end(), payload.begin(), payload.end());
  const Bytes padding = RandomBytes(12, seed + 1);
  // Fills up to 12 bytes, so that with the 4 check bytes the text has at least one AES block of
  // 16. A 5-byte payload gives 4 + 5 = 9 and takes 3 padding bytes; from 8 bytes on none are
  // needed.
  for (std::size_t i = 0; text.size() < 12; ++i) text.push_back(padding[i]);
  const std::array<uint8_t, 2> lengthBytes{0x00, length};
  // The check covers the two length bytes first and then the unencrypted text, so a changed length
  // is noticed as well.
  const uint32_t crc = Crc32Mpeg2(text, Crc32Mpeg2(lengthBytes));
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<uint8_t>(crc >> shift));
  // Encrypts after the check is appended, so the check travels encrypted too. The header added
  // below stays readable.
  AesEncrypt(text, key);

  Bytes reply(leadCount, 0xFF);
  reply.push_back(0x00);
  reply.push_back(length);
  reply.insert(reply.end(), text.begin(), text.end());
  return reply;
}

class SecureMessageTest : public ::testing::Test {
 protected:
  // Every payload the receiver gives out for the stream, in order.
  std::vector<Bytes> Receive(const Bytes& stream) {
    std::vector<Bytes> payloads;
    for (const uint8_t b : stream) {
      // Feed answers at most once per reply, on its last byte; the other bytes give nothing.
      if (auto payload = receiver.Feed(b)) payloads.push_back(*payload);
    }
    return payloads;
  }

  const Key transmitKey = MakeKey(11);
  const Key receiveKey = MakeKey(12);
  // Declared after receiveKey, since members are initialised in order of declaration and this one
  // needs the key.
  SecureReceiver receiver{receiveKey};
};

struct SendCase {
  std::size_t payloadLength;
  uint8_t low;
  // Size of the encrypted text: 4 random bytes, payload, padding and 4 check bytes, at least 16 in
  // total. Payload 0 needs 8 bytes of padding, 5 needs 3, and 9 gives 17 with none.
  std::size_t textSize;
  std::size_t padding;
};

class BuildSecureMessageTest : public SecureMessageTest,
                               public ::testing::WithParamInterface<SendCase> {};

TEST_P(BuildSecureMessageTest, LaysOutHeaderRandomPayloadPaddingAndCheck) {
  const SendCase& sendCase = GetParam();
  const Bytes payload = RandomBytes(sendCase.payloadLength, 20);
  CountingRandom random{0xA0};
  const Bytes message = BuildSecureMessage(payload, transmitKey, random.Generator());

  ASSERT_EQ(message.size(), kSecureHeaderSize + sendCase.textSize);
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 6),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x80, sendCase.low}));
  // Exactly as many random bytes are drawn as are used: 4 in front and the padding.
  EXPECT_EQ(random.calls, 4 + sendCase.padding);

  Bytes plain(message.begin() + 6, message.end());
  AesDecrypt(plain, transmitKey);
  Bytes expected{0xA0, 0xA1, 0xA2, 0xA3};
  expected.insert(expected.end(), payload.begin(), payload.end());
  // Padding continues the counter at 0xA4, which shows that the leading random bytes are drawn
  // first.
  for (std::size_t i = 0; i < sendCase.padding; ++i) expected.push_back(static_cast<uint8_t>(0xA4 + i));
  const std::span<const uint8_t> beforeCrc(plain.data(), plain.size() - 4);
  EXPECT_EQ(Bytes(beforeCrc.begin(), beforeCrc.end()), expected);
  const std::array<uint8_t, 2> lengthBytes{0x80, sendCase.low};
  EXPECT_EQ(ReadBigEndian(plain, plain.size() - 4), Crc32Mpeg2(beforeCrc, Crc32Mpeg2(lengthBytes)));
}

INSTANTIATE_TEST_SUITE_P(PayloadLengths, BuildSecureMessageTest,
                         ::testing::Values(SendCase{0, 0x00, 16, 8}, SendCase{5, 0x05, 16, 3},
                                           SendCase{8, 0x08, 16, 0}, SendCase{9, 0x09, 17, 0},
                                           SendCase{20, 0x14, 28, 0},
                                           SendCase{241, 0xF1, 249, 0}));

TEST_F(SecureMessageTest, RefusesAPayloadThatWouldNotFitOneFrame) {
  CountingRandom random{0};
  // 241 bytes still fit: 6 + 4 + 241 + 4 = 255. One more makes 256, and the refusal is an empty
  // message with no random byte drawn.
  EXPECT_TRUE(BuildSecureMessage(Bytes(242, 0x55), transmitKey, random.Generator()).empty());
  EXPECT_EQ(random.calls, 0U);
}

TEST_F(SecureMessageTest, RandomBytesMakeEqualPayloadsDiffer) {
  const Bytes payload{1, 2, 3, 4, 5};
  CountingRandom first{0x10};
  CountingRandom same{0x10};
  CountingRandom other{0x11};
  const Bytes message = BuildSecureMessage(payload, transmitKey, first.Generator());
  EXPECT_EQ(BuildSecureMessage(payload, transmitKey, same.Generator()), message);
  const Bytes differing = BuildSecureMessage(payload, transmitKey, other.Generator());
  // The header is not encrypted and depends only on the length, so it is the same in both.
  EXPECT_EQ(Bytes(differing.begin(), differing.begin() + 6), Bytes(message.begin(), message.begin() + 6));
  EXPECT_NE(differing, message);
}

class SecureReceiverLength : public SecureMessageTest,
                             public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SecureReceiverLength, ReturnsThePayloadOnTheLastByteOfTheReply) {
  const Bytes payload = RandomBytes(GetParam(), 30);
  const Bytes reply = DeviceReply(payload, receiveKey, 31);
  // Stops one short of the end; a payload given out early would mean that the check had not been
  // fully read.
  for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
    ASSERT_FALSE(receiver.Feed(reply[i]).has_value()) << "byte " << i;
  }
  // For length 0 this is a present but empty payload, not the missing one that Feed gives for
  // unfinished replies.
  EXPECT_EQ(receiver.Feed(reply.back()), payload);
}

// 247 is the longest accepted payload: 4 + 247 + 4 = 255 bytes of text.
INSTANTIATE_TEST_SUITE_P(PayloadLengths, SecureReceiverLength,
                         ::testing::Values(0, 1, 5, 7, 8, 9, 20, 247));

TEST_F(SecureMessageTest, AnyRunOfThreeOrMoreFfOpensAReply) {
  for (const std::size_t leadCount : {3, 4, 5, 9}) {
    const Bytes payload = RandomBytes(5, static_cast<uint32_t>(leadCount));
    EXPECT_EQ(Receive(DeviceReply(payload, receiveKey, 40, leadCount)), std::vector<Bytes>{payload})
        << leadCount << " leading 0xFF";
  }
  EXPECT_TRUE(Receive(DeviceReply(Bytes{9, 8, 7, 6, 5}, receiveKey, 41, 2)).empty())
      << "two leading 0xFF";
}

TEST_F(SecureMessageTest, RefusesLengthsAbove247AndFindsTheNextReply) {
  const Bytes good{0x11, 0x22, 0x33, 0x44, 0x55};
  // The headers state 248 and 256. A receiver that accepted 248 would wait for 256 text bytes,
  // take the 255 zeros and the first 0xFF of the good reply, and leave only two to open it.
  for (const Bytes& refusedHeader : {Bytes{0xFF, 0xFF, 0xFF, 0x00, 0xF8}, Bytes{0xFF, 0xFF, 0xFF, 0x01, 0x00}}) {
    receiver.Reset();
    const Bytes stream = Concat({refusedHeader, Bytes(255, 0x00), DeviceReply(good, receiveKey, 50)});
    EXPECT_EQ(Receive(stream), std::vector<Bytes>{good});
  }
}

// The tool's own message (H = 0x80) is no reply, even under the receive key.
TEST_F(SecureMessageTest, RefusesTheToolsOwnForm) {
  const Bytes payload{1, 2, 3, 4, 5};
  CountingRandom random{0x30};
  const Bytes toolForm = BuildSecureMessage(payload, receiveKey, random.Generator());
  EXPECT_TRUE(Receive(toolForm).empty());
  // No Reset in between: after the refusal the receiver must find the next reply by itself.
  EXPECT_EQ(Receive(DeviceReply(payload, receiveKey, 60)), std::vector<Bytes>{payload});
}

TEST_F(SecureMessageTest, DropsAReplyWithAWrongCheckAndTakesTheNext) {
  const Bytes damagedPayload{0xDE, 0xAD, 0x00, 0x01, 0x02};
  const Bytes good{0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
  const Bytes intact = DeviceReply(damagedPayload, receiveKey, 70);
  std::vector<Bytes> bad;
  // Index 5 is the first text byte, behind 3 lead and 2 length bytes; 12 lies inside the text, and
  // the last byte ends it. The lengths stay intact, so it is the check that has to catch the
  // change.
  for (const std::size_t at : {std::size_t{5}, std::size_t{12}, intact.size() - 1}) {
    Bytes damaged = intact;
    damaged[at] ^= 0x01;
    bad.push_back(damaged);
  }
  bad.push_back(DeviceReply(damagedPayload, transmitKey, 70));  // wrong key
  for (const Bytes& reply : bad) {
    receiver.Reset();
    EXPECT_EQ(Receive(Concat({reply, DeviceReply(good, receiveKey, 71)})), std::vector<Bytes>{good});
  }
}

TEST_F(SecureMessageTest, SkipsGarbageBeforeBetweenAndAfterReplies) {
  const Bytes first = RandomBytes(20, 80);
  const Bytes second{0x42};
  // Holds runs of one and two 0xFF but never three, so no part of it can open a reply. It ends in
  // 0x05, which keeps it from lengthening the run that follows.
  const Bytes garbage{0x00, 0xFF, 0x13, 0xFF, 0xFF, 0x37, 0x80, 0xFF, 0xFF, 0xFE, 0x05};
  const Bytes stream = Concat({garbage, DeviceReply(first, receiveKey, 81), garbage,
                               DeviceReply(second, receiveKey, 82, 6), garbage});
  EXPECT_EQ(Receive(stream), (std::vector<Bytes>{first, second}));
}

TEST_F(SecureMessageTest, ResetForgetsAPartialReply) {
  const Bytes abandoned = DeviceReply(Bytes{1, 2, 3}, receiveKey, 90);
  const Bytes payload{4, 5, 6};
  // 10 of 21 bytes: the header and 5 of the 16 text bytes. Without Reset, the next 11 bytes would
  // be taken as the rest of this reply.
  EXPECT_TRUE(Receive(Bytes(abandoned.begin(), abandoned.begin() + 10)).empty());
  receiver.Reset();
  EXPECT_EQ(Receive(DeviceReply(payload, receiveKey, 91)), std::vector<Bytes>{payload});
}

}  // namespace
}  // namespace isp
