// SPDX-License-Identifier: GPL-2.0-or-later
// Devices that are entered with secure messages: the request, the
// challenge, its echo and the boot loader's announcement with its stream key.
// The tool's messages are built here by hand from the block cipher.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "link/aes128.h"
#include "sim/device_factory.h"
#include "sim/secure_entry.h"
#include "sim/support/device_fixture.h"

namespace isp::sim {
namespace {

using scripted::DeviceFixture;
using scripted::HandFrame;

using Block = std::array<uint8_t, 16>;

// Plays the tool's side of the secure entry with its own CRC and chaining, so the device's code is
// not checked against itself. ToolMessage seals a payload under the transmit key, and
// DevicePayload opens a reply under the receive key. A test sends the request, returns the
// challenge it got and, after the announcement, goes on under the stream key. HandCrc takes each
// byte from its top bit down, starts from all ones and does not invert the result; the request's
// header and length go through it before the plain bytes.
uint32_t HandCrc(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 31) & 1u) != ((byte >> bit) & 1u);
      crc <<= 1;
      if (top) crc ^= 0x04C11DB7;
    }
  }
  return crc;
}

// The chaining starts from the encrypted zero block instead of a zero block, so the start value
// depends on the key and is not sent.
Block ZeroBlockCipher(const Aes128& aes) {
  Block iv{};
  aes.EncryptBlock(iv);
  return iv;
}

// One-block message of the tool: FF FF FF FF 80 L, then E(plain XOR E(0)).
std::vector<uint8_t> ToolMessage(const std::vector<uint8_t>& payload) {
  // Four leading bytes, up to eight of payload and four of CRC make exactly one block of 16; a
  // longer payload would not fit.
  EXPECT_LE(payload.size(), 8u);
  std::vector<uint8_t> plain{0x10, 0x20, 0x30, 0x40};
  plain.insert(plain.end(), payload.begin(), payload.end());
  while (plain.size() < 12) plain.push_back(0x77);
  // The CRC covers 14 bytes: header, length and the 12 plain bytes with their padding. A payload
  // of 5 makes 4 + 5 = 9 bytes, so three bytes of 0x77 follow it.
  std::vector<uint8_t> checked{0x80, static_cast<uint8_t>(payload.size())};
  checked.insert(checked.end(), plain.begin(), plain.end());
  const uint32_t crc = HandCrc(checked);
  for (int shift = 24; shift >= 0; shift -= 8) plain.push_back(static_cast<uint8_t>(crc >> shift));
  const Aes128 aes(BuiltInSharedValues().transmitKey);
  Block block;
  const Block iv = ZeroBlockCipher(aes);
  for (std::size_t i = 0; i < 16; ++i) block[i] = plain[i] ^ iv[i];
  aes.EncryptBlock(block);
  // Header and length travel in clear in front of the block, which makes 6 + 16 = 22 bytes.
  std::vector<uint8_t> message{0xFF, 0xFF, 0xFF, 0xFF, 0x80, static_cast<uint8_t>(payload.size())};
  message.reserve(message.size() + block.size());
  message.insert(message.end(), block.begin(), block.end());
  return message;
}

// The payload of a one-block device message, or empty when it does not check.
std::vector<uint8_t> DevicePayload(const std::vector<uint8_t>& message) {
  // The device's messages carry 0x00 where the tool's carry 0x80, so a message made by ToolMessage
  // is turned away here.
  if (message.size() != 22 || message[4] != 0x00) return {};
  const Aes128 aes(BuiltInSharedValues().receiveKey);
  Block block;
  std::copy(message.begin() + 6, message.end(), block.begin());
  aes.DecryptBlock(block);
  const Block iv = ZeroBlockCipher(aes);
  // Undoes the sealing in reverse order: decrypt first, then XOR with the start value.
  for (std::size_t i = 0; i < 16; ++i) block[i] ^= iv[i];
  std::vector<uint8_t> checked{message[4], message[5]};
  checked.insert(checked.end(), block.begin(), block.begin() + 12);
  const uint32_t crc = HandCrc(checked);
  const uint32_t carried =
      uint32_t{block[12]} << 24 | uint32_t{block[13]} << 16 | uint32_t{block[14]} << 8 | block[15];
  if (crc != carried) return {};
  // Skips the four leading bytes and uses the clear length byte to leave out the padding.
  return {block.begin() + 4, block.begin() + 4 + message[5]};
}

TEST(DeviceSecureModeTest, CrcAndCipherModeFollowTheirDefinitions) {
  const std::string digits = "123456789";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(digits.data()),
                                       digits.size());
  EXPECT_EQ(HandCrc(bytes), 0x0376E6E7u);
  EXPECT_EQ(DeviceCrc32(bytes), 0x0376E6E7u);

  // 20 bytes: one chained block, then 4 bytes XORed with E(C1).
  const std::array<uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> cipher = data;
  DeviceEncrypt(cipher, key);
  const Aes128 aes(key);
  Block first;
  const Block iv = ZeroBlockCipher(aes);
  for (std::size_t i = 0; i < 16; ++i) first[i] = data[i] ^ iv[i];
  aes.EncryptBlock(first);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), cipher.begin()));
  // The short last block is not padded: the first cipher block is encrypted once more and its
  // first four bytes are XORed with data bytes 16 to 19, so the length stays 20.
  Block tail = first;
  aes.EncryptBlock(tail);
  for (std::size_t i = 16; i < 20; ++i) EXPECT_EQ(cipher[i], data[i] ^ tail[i - 16]) << i;

  DeviceDecrypt(cipher, key);
  EXPECT_EQ(cipher, data);
}

class DeviceSecureEntryTest : public testing::Test, protected DeviceFixture {
 protected:
  void SetUp() override {
    DeviceOptions options;
    options.family = Family::P1920;
    options.deviceType = 146;
    options.start = StartMode::NormalFirmware;
    Make(options);
  }

  std::vector<uint8_t> Exchange(const std::vector<uint8_t>& bytes) {
    Line().Deliver(bytes);
    Line().Settle();
    return Line().TakeSent();
  }
};

TEST_F(DeviceSecureEntryTest, ChallengeEchoAndAnnouncementLeadIntoIspMode) {
  // The message itself begins with four 0xFF, so the device sees twelve in a row before the header
  // and has to find the start behind a longer run.
  std::vector<uint8_t> request(8, 0xFF);  // the wake-up burst
  const std::vector<uint8_t> message = ToolMessage({0xFF, 0x00, 0x00, 0x00, 0x00});
  request.insert(request.end(), message.begin(), message.end());
  const std::vector<uint8_t> reply = Exchange(request);
  ASSERT_EQ(reply.size(), 22u);
  EXPECT_EQ((std::vector<uint8_t>(reply.begin(), reply.begin() + 4)),
            std::vector<uint8_t>(4, 0xFF));
  // DevicePayload gives an empty result when header, length or CRC is wrong, so the size check
  // below also proves the key and the CRC.
  const std::vector<uint8_t> challenge = DevicePayload(reply);
  ASSERT_EQ(challenge.size(), 5u);
  EXPECT_EQ(challenge[0], 0xFF);

  // A wrong echo is ignored; the right one makes the boot loader announce itself.
  std::vector<uint8_t> wrong = challenge;
  // ToolMessage seals the changed payload with a matching CRC, so the device can refuse it only
  // for its content. The challenge stays open, and the right echo still works afterwards.
  wrong[4] ^= 1;
  EXPECT_TRUE(Exchange(ToolMessage(wrong)).empty());
  EXPECT_EQ(Exchange(ToolMessage(challenge)), std::vector<uint8_t>(8, '?'));
  EXPECT_EQ(Device().Mode(), DeviceMode::BootLoader);

  // The tool answers under the opening key and gets the new stream key.
  Tool().key = BuiltInSharedValues().openingKey;
  Tool().on = true;
  const std::vector<uint8_t> answer =
      Exchange(HandFrame({0x42, 0x01, 0x02, 0x03, '?', '?', '?', '?'}, Tool()));
  ASSERT_EQ(answer.size(), 8u);
  // The new stream key is in the last four answer bytes, lowest first; the frames that follow are
  // answered only if it was put together in that order.
  Tool().key = uint32_t{answer[4]} | uint32_t{answer[5]} << 8 | uint32_t{answer[6]} << 16 |
               uint32_t{answer[7]} << 24;
  EXPECT_EQ(Exchange(HandFrame({'?', '?', '?', '?', '?', '?', '?', '?'}, Tool())),
            std::vector<uint8_t>{'?'});
  EXPECT_EQ(Command({'Y'}).size(), 8u);
}

TEST_F(DeviceSecureEntryTest, DamagedOrForeignMessagesAreIgnored) {
  std::vector<uint8_t> damaged = ToolMessage({0xFF, 0x00, 0x00, 0x00, 0x00});
  // Byte 10 lies in the encrypted block, which starts at 6. One changed bit there garbles the
  // whole decrypted block, and the CRC no longer fits.
  damaged[10] ^= 0x01;
  EXPECT_TRUE(Exchange(damaged).empty());
  // The device's own form (header 0) is not a request.
  std::vector<uint8_t> deviceForm = ToolMessage({0xFF, 0x00, 0x00, 0x00, 0x00});
  deviceForm[4] = 0x00;
  EXPECT_TRUE(Exchange(deviceForm).empty());
  // Another payload gets no challenge.
  EXPECT_TRUE(Exchange(ToolMessage({0x01, 0x02})).empty());
  // Of the three messages so far only the one with the payload 01 02 counts: it was sound but
  // asked for nothing. The other two were dropped before the counter.
  EXPECT_EQ(Device().Counters().secureMessages, 1u);
  EXPECT_EQ(DevicePayload(Exchange(ToolMessage({0xFF, 0x00, 0x00, 0x00, 0x00}))).size(), 5u);
}

}  // namespace
}  // namespace isp::sim
