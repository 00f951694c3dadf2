// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/secure_entry.h"

#include <algorithm>
#include <array>

#include "link/aes128.h"

namespace isp::sim {

namespace {

constexpr uint8_t kMark = 0xFF;
constexpr int kLeadingMarks = 3;     // at least this many 0xFF before the header
constexpr uint8_t kToolForm = 0x80;  // the tool's header byte carries this bit
constexpr std::size_t kRandomPrefix = 4;
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kMinBeforeCrc = 12;
constexpr std::size_t kMaxToolPayload = 241;
constexpr std::size_t kMaxDevicePayload = 247;
constexpr std::array<uint8_t, 5> kIspRequest{0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t kChallengeSize = 5;

using Block = std::array<uint8_t, kAesBlockSize>;

std::size_t CipherSizeFor(std::size_t payload) {
  return std::max(payload + kRandomPrefix + kCrcSize, std::size_t{16});
}

void XorInto(std::span<uint8_t> target, std::span<const uint8_t> mask) {
  for (std::size_t i = 0; i < target.size() && i < mask.size(); ++i) target[i] ^= mask[i];
}

}  // namespace

uint32_t DeviceCrc32(std::span<const uint8_t> bytes, uint32_t crc) {
  for (uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

void DeviceEncrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  const Aes128 aes(key);
  Block iv{};
  aes.EncryptBlock(iv);
  std::size_t offset = 0;
  for (; offset + kAesBlockSize <= bytes.size(); offset += kAesBlockSize) {
    std::span<uint8_t, kAesBlockSize> block(bytes.data() + offset, kAesBlockSize);
    XorInto(block, iv);
    aes.EncryptBlock(block);
    std::copy(block.begin(), block.end(), iv.begin());
  }
  if (offset < bytes.size()) {
    aes.EncryptBlock(iv);
    XorInto(bytes.subspan(offset), iv);
  }
}

void DeviceDecrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  const Aes128 aes(key);
  Block iv{};
  aes.EncryptBlock(iv);
  std::size_t offset = 0;
  for (; offset + kAesBlockSize <= bytes.size(); offset += kAesBlockSize) {
    std::span<uint8_t, kAesBlockSize> block(bytes.data() + offset, kAesBlockSize);
    Block cipher;
    std::copy(block.begin(), block.end(), cipher.begin());
    aes.DecryptBlock(block);
    XorInto(block, iv);
    iv = cipher;
  }
  if (offset < bytes.size()) {
    aes.EncryptBlock(iv);
    XorInto(bytes.subspan(offset), iv);
  }
}

SecureEntry::SecureEntry(const SharedValues& values, DeviceOutput& output, DeviceCounters& counters,
                         uint64_t seed, std::function<void()> enterBootLoader)
    : values_(values),
      output_(output),
      counters_(counters),
      enterBootLoader_(std::move(enterBootLoader)),
      dice_(seed ^ 0xC1A11E46u) {}

void SecureEntry::Reset() {
  markRun_ = 0;
  inMessage_ = false;
  header_.clear();
  cipher_.clear();
  challenge_.clear();
}

void SecureEntry::OnByte(uint8_t byte) {
  if (inMessage_) {
    if (header_.size() < 2) {
      header_.push_back(byte);
      if (header_.size() == 2) {
        const std::size_t length = std::size_t{header_[0] & 0x7Fu} << 8 | header_[1];
        if (length > kMaxToolPayload) {
          inMessage_ = false;
          return;
        }
        cipherSize_ = CipherSizeFor(length);
      }
      return;
    }
    cipher_.push_back(byte);
    if (cipher_.size() < cipherSize_) return;
    inMessage_ = false;
    std::vector<uint8_t> plain = cipher_;
    DeviceDecrypt(plain, values_.transmitKey);
    uint32_t crc = DeviceCrc32(header_);
    crc = DeviceCrc32(std::span<const uint8_t>(plain).first(plain.size() - kCrcSize), crc);
    const std::size_t at = plain.size() - kCrcSize;
    const uint32_t carried = uint32_t{plain[at]} << 24 | uint32_t{plain[at + 1]} << 16 |
                             uint32_t{plain[at + 2]} << 8 | plain[at + 3];
    if (crc != carried) return;
    const std::size_t length = std::size_t{header_[0] & 0x7Fu} << 8 | header_[1];
    ++counters_.secureMessages;
    OnPayload(
        std::vector<uint8_t>(plain.begin() + kRandomPrefix,
                             plain.begin() + static_cast<std::ptrdiff_t>(kRandomPrefix + length)));
    return;
  }
  if (byte == kMark) {
    ++markRun_;
    return;
  }
  // The first byte after the marks is the header; only the tool's form counts.
  if (markRun_ >= kLeadingMarks && (byte & kToolForm)) {
    inMessage_ = true;
    header_.assign(1, byte);
    cipher_.clear();
  }
  markRun_ = 0;
}

void SecureEntry::OnPayload(const std::vector<uint8_t>& payload) {
  if (std::equal(payload.begin(), payload.end(), kIspRequest.begin(), kIspRequest.end())) {
    challenge_.assign(1, kMark);
    while (challenge_.size() < kChallengeSize) challenge_.push_back(static_cast<uint8_t>(dice_()));
    output_.Send(MakeMessage(challenge_));
    return;
  }
  if (!challenge_.empty() && payload == challenge_) {
    challenge_.clear();
    enterBootLoader_();
  }
}

std::vector<uint8_t> SecureEntry::MakeMessage(std::span<const uint8_t> payload) {
  const std::size_t length = std::min(payload.size(), kMaxDevicePayload);
  std::vector<uint8_t> message{kMark, kMark, kMark, kMark, 0x00, static_cast<uint8_t>(length)};
  std::vector<uint8_t> plain(kRandomPrefix);
  for (uint8_t& b : plain) b = static_cast<uint8_t>(dice_());
  plain.insert(plain.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
  while (plain.size() < kMinBeforeCrc) plain.push_back(static_cast<uint8_t>(dice_()));
  const uint32_t crc =
      DeviceCrc32(plain, DeviceCrc32(std::span<const uint8_t>(message).subspan(4, 2)));
  for (int shift = 24; shift >= 0; shift -= 8) plain.push_back(static_cast<uint8_t>(crc >> shift));
  DeviceEncrypt(plain, values_.receiveKey);
  message.insert(message.end(), plain.begin(), plain.end());
  return message;
}

}  // namespace isp::sim
