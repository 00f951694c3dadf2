// SPDX-License-Identifier: GPL-2.0-or-later
// Secure messages on the link: one frame out, and the first valid reply in.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/aes_cbc.h"
#include "link/crc32_mpeg2.h"
#include "support/fake_link.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LinkRig;

// A device's reply: FF FF FF, H = 0, L, then the encrypted text.
Bytes DeviceReply(const Bytes& payload, std::span<const uint8_t> key, bool breakCheck = false) {
  // Builds the text in the order the receiver has to undo: four leading bytes, payload, padding,
  // check value, then encryption over all of it. A 1-byte payload gives 5 bytes, is padded to 12
  // and reaches 16 with the check, one AES block. That holds for payloads of up to 8 bytes.
  Bytes text;
  text.reserve(payload.size() + 16);
  for (uint8_t b : {0x11, 0x22, 0x33, 0x44}) text.push_back(b);
  for (uint8_t b : payload) text.push_back(b);
  while (text.size() < 12) text.push_back(0x5A);
  const Bytes lengthBytes{0x00, static_cast<uint8_t>(payload.size())};
  // The two length bytes go into the check first, and their result seeds the check over the text,
  // so a changed length fails even though it travels unencrypted.
  uint32_t crc = Crc32Mpeg2(text, Crc32Mpeg2(lengthBytes));
  // Flipping a bit before encryption yields a reply that is well framed and decrypts normally but
  // fails its check.
  if (breakCheck) crc ^= 1;
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<uint8_t>(crc >> shift));
  AesEncrypt(text, key);
  Bytes reply;
  reply.reserve(text.size() + 5);
  for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x00}) reply.push_back(b);
  reply.push_back(static_cast<uint8_t>(payload.size()));
  for (uint8_t b : text) reply.push_back(b);
  return reply;
}

struct SecureRig : LinkRig {
  SecureRig() {
    state.DeviceType = 146;
    OpenQuietly();
    SyncTick();
  }
};

TEST(SecureSendTest, OneFrameWithTheTransmitKey) {
  SecureRig rig;
  const Bytes payload{0xFF, 0x00, 0x00, 0x00, 0x00};
  rig.link.SecureSend(payload);

  const auto writes = rig.serial.Writes();
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].size(), 6u + 16u);
  // The sent header is six bytes, one longer than a reply's, and ends with the payload length, 5.
  EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x05}));
  Bytes text(writes[0].begin() + 6, writes[0].end());
  AesDecrypt(text, rig.values.transmitKey);
  // The payload starts after four leading bytes, whose values are not checked here.
  EXPECT_EQ(Bytes(text.begin() + 4, text.begin() + 9), payload);
}

TEST(SecureSendTest, OversizedPayloadSendsNothing) {
  SecureRig rig;
  rig.link.SecureSend(Bytes(242, 0x01));
  EXPECT_TRUE(rig.serial.Writes().empty());
}

TEST(SecureReceiveTest, ReturnsThePayloadOfTheFirstValidReply) {
  SecureRig rig;
  const Bytes payload{0xFF, 0x10, 0x20, 0x30, 0x40};
  rig.serial.Feed(DeviceReply(Bytes{0x01}, rig.values.receiveKey, true), 100);
  // These two stray bytes run into the FF FF FF of the good reply, so the receiver meets five FF
  // in a row and must still find where the header ends.
  rig.serial.Feed(Bytes{0xFF, 0xFF}, 200);
  rig.serial.Feed(DeviceReply(payload, rig.values.receiveKey), 300);
  EXPECT_EQ(rig.link.SecureReceive(), payload);
  // The good reply arrives at 300, so ending before 400 shows that the call returns on arrival
  // instead of using up its 1200 ms.
  EXPECT_LT(rig.host.now, 400u);
}

TEST(SecureReceiveTest, GivesUpAfterItsTime) {
  SecureRig rig;
  rig.serial.Feed(DeviceReply(Bytes{0x01}, rig.values.transmitKey), 100);  // the wrong key
  const uint32_t start = rig.host.now;
  EXPECT_TRUE(rig.link.SecureReceive().empty());
  EXPECT_GE(rig.host.now - start, 1200u);
  // The 20 ms above the limit allow for the granularity of the wait steps.
  EXPECT_LE(rig.host.now - start, 1220u);
  // Running out of time must not look like a stop: both return an empty payload, and only this
  // flag tells them apart.
  EXPECT_FALSE(rig.state.StopRequest);
}

TEST(SecureReceiveTest, StopEndsTheWait) {
  SecureRig rig;
  rig.host.After(400, [&] { rig.state.StopRequest = true; });
  // This reply is valid but comes after the stop, so an empty result before 600 can only come from
  // the stop.
  rig.serial.Feed(DeviceReply(Bytes{0x01}, rig.values.receiveKey), 600);
  EXPECT_TRUE(rig.link.SecureReceive().empty());
  EXPECT_LT(rig.host.now, 600u);
}

}  // namespace
}  // namespace isp
