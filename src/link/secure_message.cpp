// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/secure_message.h"

#include <algorithm>

#include "link/aes_cbc.h"
#include "link/crc32_mpeg2.h"

namespace isp {

namespace {

// The check covers H and Lo, then the plaintext before the check itself.
uint32_t MessageCrc(uint8_t high, uint8_t low, std::span<const uint8_t> beforeCrc) {
  const std::array<uint8_t, 2> lengthBytes{high, low};
  // The CRC of the two length bytes seeds the second call, giving one running check without
  // joining the buffers.
  return Crc32Mpeg2(beforeCrc, Crc32Mpeg2(lengthBytes));
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t ReadBigEndian(std::span<const uint8_t, kSecureCrcSize> bytes) {
  uint32_t value = 0;
  for (const uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

}  // namespace

std::vector<uint8_t> BuildSecureMessage(std::span<const uint8_t> payload,
                                        std::span<const uint8_t, kAesKeySize> transmitKey,
                                        const std::function<uint8_t()>& randomByte) {
  const std::size_t length = payload.size();
  if (length > kSecureSendMaxPayload) return {};
  const auto high = static_cast<uint8_t>(kSecureToolDirection + length / 256);
  const auto low = static_cast<uint8_t>(length % 256);

  std::vector<uint8_t> message(kSecureSendLeadCount, kSecureLeadByte);
  message.reserve(kSecureHeaderSize + SecureTextSize(length));
  message.push_back(high);
  message.push_back(low);
  for (std::size_t i = 0; i < kSecureRandomPrefixSize; ++i) message.push_back(randomByte());
  // With 5 payload bytes the text is 4 + 5 = 9 long, so 3 random bytes pad it to 12 and the check
  // makes 16; from 8 payload bytes on there is no padding.
  message.insert(message.end(), payload.begin(), payload.end());
  while (message.size() - kSecureHeaderSize < kSecureMinBeforeCrc) message.push_back(randomByte());
  AppendBigEndian(message, MessageCrc(high, low, std::span(message).subspan(kSecureHeaderSize)));

  AesEncrypt(std::span(message).subspan(kSecureHeaderSize), transmitKey);
  return message;
}

SecureReceiver::SecureReceiver(std::span<const uint8_t, kAesKeySize> receiveKey) {
  std::copy(receiveKey.begin(), receiveKey.end(), key_.begin());
  text_.reserve(SecureTextSize(kSecureReceiveMaxPayload));
}

// The header fields keep their old values, since each is set again before it is read.
void SecureReceiver::Reset() {
  phase_ = Phase::Lead;
  leadCount_ = 0;
  text_.clear();
}

std::optional<std::vector<uint8_t>> SecureReceiver::Feed(uint8_t b) {
  switch (phase_) {
    case Phase::Lead:
      leadCount_ = b == kSecureLeadByte ? leadCount_ + 1 : 0;
      if (leadCount_ == kSecureReceiveLeadCount) phase_ = Phase::High;
      break;
    case Phase::High:
      // A fourth or later 0xFF still counts as lead, so H can never be 0xFF.
      if (b != kSecureLeadByte) {
        high_ = b;
        phase_ = Phase::Low;
      }
      break;
    case Phase::Low:
      low_ = b;
      payloadLength_ = 256 * std::size_t{high_} + low_;
      if (payloadLength_ > kSecureReceiveMaxPayload) {
        Reset();
      } else {
        phase_ = Phase::Text;
      }
      break;
    case Phase::Text:
      text_.push_back(b);
      if (text_.size() == SecureTextSize(payloadLength_)) return OpenText();
      break;
  }
  return std::nullopt;
}

// Whatever the outcome, the search starts again at the next 0xFF run.
std::optional<std::vector<uint8_t>> SecureReceiver::OpenText() {
  AesDecrypt(text_, key_);
  const std::span<const uint8_t> plain(text_);
  // Feed gets here only with a full text, at least 16 bytes, so the subtraction cannot wrap.
  const std::size_t crcAt = plain.size() - kSecureCrcSize;
  std::optional<std::vector<uint8_t>> payload;
  if (MessageCrc(high_, low_, plain.first(crcAt)) ==
      ReadBigEndian(plain.subspan(crcAt).first<kSecureCrcSize>())) {
    const auto bytes = plain.subspan(kSecureRandomPrefixSize, payloadLength_);
    // Copied before Reset clears the text that the span views; an empty payload still yields a
    // value, unlike a failed check.
    payload.emplace(bytes.begin(), bytes.end());
  }
  Reset();
  return payload;
}

}  // namespace isp
