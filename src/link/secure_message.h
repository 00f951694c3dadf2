// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Secure messages, the encrypted form in which some families take the request
// to enter ISP mode and answer it.
//
// Message: FF FF FF FF | H | Lo | ciphertext (N bytes). For a payload of L
// bytes the tool sends H = 0x80 + L div 256 and Lo = L mod 256; the device
// sends H = 0 and Lo = L (at most 247) after at least three 0xFF.
// Plaintext: 4 random bytes | payload (L) | random padding until 12 bytes
// precede the check | CRC-32/MPEG-2 over H, Lo and everything before it,
// most significant byte first. So N = max(L + 8, 16). Encrypted with AesEncrypt.
//
// The codec knows nothing of the link. The link wraps it:
// - SecureSend (payload): message = BuildSecureMessage(payload, transmitKey,
//   a generator of random bytes 0..255); when the message is not empty, one
//   SendFrame of it with no pause.
// - SecureReceive: Countdown = 1400; receiver.Reset() (or a fresh receiver
//   with receiveKey); repeat PumpStep and hand every byte from ReceiveByte to
//   Feed; the first payload Feed returns is the result. The wait gives up,
//   with no payload, when StopRequest is set or Countdown is 199 or below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "link/aes128.h"

namespace isp {

inline constexpr uint8_t kSecureLeadByte = 0xFF;
inline constexpr std::size_t kSecureSendLeadCount = 4;     // 0xFF bytes the tool sends
inline constexpr std::size_t kSecureReceiveLeadCount = 3;  // 0xFF bytes that open a reply
inline constexpr std::size_t kSecureHeaderSize = kSecureSendLeadCount + 2;
inline constexpr uint8_t kSecureToolDirection = 0x80;      // added to H by the tool

inline constexpr std::size_t kSecureRandomPrefixSize = 4;
inline constexpr std::size_t kSecureCrcSize = 4;
// Random padding makes at least this many plaintext bytes precede the check.
inline constexpr std::size_t kSecureMinBeforeCrc = 12;

// The longest payload the tool sends (header and text fill a 255-byte frame)
// and the longest a reply may carry.
inline constexpr std::size_t kSecureSendMaxPayload = 241;
inline constexpr std::size_t kSecureReceiveMaxPayload = 247;

// N = max(L + 8, 16): plaintext and ciphertext length for a payload of L bytes.
constexpr std::size_t SecureTextSize(std::size_t payloadLength) {
  const std::size_t natural = kSecureRandomPrefixSize + payloadLength + kSecureCrcSize;
  const std::size_t least = kSecureMinBeforeCrc + kSecureCrcSize;
  return natural > least ? natural : least;
}

// The whole message from the tool to the device: header, then the encrypted
// text. randomByte gives the four leading random bytes first, then the padding.
// A payload longer than kSecureSendMaxPayload would not fit one frame: the
// result is then empty and nothing must be sent.
std::vector<uint8_t> BuildSecureMessage(std::span<const uint8_t> payload,
                                        std::span<const uint8_t, kAesKeySize> transmitKey,
                                        const std::function<uint8_t()>& randomByte);

// Takes the device's reply apart one received byte at a time: a run of at
// least three 0xFF (more are skipped), H, Lo, then N bytes of text. A length
// above kSecureReceiveMaxPayload (the tool's own H = 0x80 among them) or a
// text whose check fails is dropped, and the search starts again at the next
// run of 0xFF. Bytes inside a text are never taken for a new header.
class SecureReceiver {
 public:
  explicit SecureReceiver(std::span<const uint8_t, kAesKeySize> receiveKey);

  // Forgets any partial reply; the next byte is searched for the 0xFF run.
  void Reset();

  // The payload (possibly empty) when b completes a reply whose check holds;
  // nothing otherwise.
  std::optional<std::vector<uint8_t>> Feed(uint8_t b);

 private:
  enum class Phase : uint8_t { Lead, High, Low, Text };

  std::optional<std::vector<uint8_t>> OpenText();

  std::array<uint8_t, kAesKeySize> key_{};
  Phase phase_ = Phase::Lead;
  std::size_t leadCount_ = 0;
  uint8_t high_ = 0;
  uint8_t low_ = 0;
  std::size_t payloadLength_ = 0;
  std::vector<uint8_t> text_;
};

}  // namespace isp
