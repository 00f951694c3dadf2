// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The AES-128 block cipher of the secure messages: 10 rounds, the standard
// S-box and key schedule, block bytes in the standard column order (byte i is
// row i mod 4 of column i div 4).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace isp {

inline constexpr std::size_t kAesBlockSize = 16;
inline constexpr std::size_t kAesKeySize = 16;

class Aes128 {
 public:
  // A key longer than 16 bytes is cut to its first 16; a shorter one is padded
  // with zero bytes, so every byte string is a usable key.
  explicit Aes128(std::span<const uint8_t> key);

  void EncryptBlock(std::span<uint8_t, kAesBlockSize> block) const;
  void DecryptBlock(std::span<uint8_t, kAesBlockSize> block) const;

 private:
  static constexpr std::size_t kRounds = 10;
  // Round key r is bytes 16 r .. 16 r + 15.
  std::array<uint8_t, kAesBlockSize*(kRounds + 1)> roundKeys_{};
};

}  // namespace isp
