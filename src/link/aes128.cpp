// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/aes128.h"

#include <algorithm>
#include <bit>

namespace isp {

namespace {

using ByteTable = std::array<uint8_t, 256>;

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t Xtime(uint8_t value) {
  return static_cast<uint8_t>((value << 1) ^ ((value & 0x80) != 0 ? 0x1B : 0x00));
}

constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b = static_cast<uint8_t>(b >> 1)) {
    if ((b & 1) != 0) product ^= a;
    a = Xtime(a);
  }
  return product;
}

// The S-box: multiplicative inverse (0 for 0), then the affine map. The
// inverses come from powers of the generator 3: inverse(3^i) = 3^(255 - i).
constexpr ByteTable MakeSbox() {
  ByteTable power{};
  ByteTable logarithm{};
  uint8_t value = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = value;
    logarithm[value] = static_cast<uint8_t>(i);
    value = GfMultiply(value, 3);
  }
  ByteTable box{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
    box[x] = static_cast<uint8_t>(inverse ^ std::rotl(inverse, 1) ^ std::rotl(inverse, 2) ^
                                  std::rotl(inverse, 3) ^ std::rotl(inverse, 4) ^ 0x63);
  }
  return box;
}

constexpr ByteTable MakeInverseSbox(const ByteTable& box) {
  ByteTable inverse{};
  for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<uint8_t>(x);
  return inverse;
}

constexpr ByteTable kSbox = MakeSbox();
constexpr ByteTable kInverseSbox = MakeInverseSbox(kSbox);
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kInverseSbox[0x63] == 0x00);

using AesState = std::span<uint8_t, kAesBlockSize>;

void Substitute(AesState block, const ByteTable& table) {
  for (uint8_t& b : block) b = table[b];
}

// Row r moves r columns to the left (or back to the right when undoing).
void ShiftRows(AesState block, bool inverse) {
  std::array<uint8_t, kAesBlockSize> before{};
  std::copy(block.begin(), block.end(), before.begin());
  for (std::size_t row = 1; row < 4; ++row) {
    for (std::size_t column = 0; column < 4; ++column) {
      const std::size_t from = inverse ? (column + 4 - row) % 4 : (column + row) % 4;
      block[row + 4 * column] = before[row + 4 * from];
    }
  }
}

// Each column times the fixed polynomial whose coefficients are given, first
// row: out[r] = sum over k of coefficient[k] * in[(r + k) mod 4].
void MixColumns(AesState block, const std::array<uint8_t, 4>& coefficients) {
  for (std::size_t column = 0; column < 4; ++column) {
    std::array<uint8_t, 4> in{};
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(4 * column), 4, in.begin());
    for (std::size_t row = 0; row < 4; ++row) {
      uint8_t sum = 0;
      for (std::size_t k = 0; k < 4; ++k) sum ^= GfMultiply(coefficients[k], in[(row + k) % 4]);
      block[row + 4 * column] = sum;
    }
  }
}

constexpr std::array<uint8_t, 4> kMix{0x02, 0x03, 0x01, 0x01};
constexpr std::array<uint8_t, 4> kInverseMix{0x0E, 0x0B, 0x0D, 0x09};

void AddRoundKey(AesState block, std::span<const uint8_t> roundKeys, std::size_t round) {
  for (std::size_t i = 0; i < kAesBlockSize; ++i) block[i] ^= roundKeys[kAesBlockSize * round + i];
}

}  // namespace

Aes128::Aes128(std::span<const uint8_t> key) {
  const std::size_t used = std::min(key.size(), kAesKeySize);
  std::copy_n(key.begin(), used, roundKeys_.begin());  // the rest stays zero

  // Word i (bytes 4 i .. 4 i + 3) = word i - 4 XOR word i - 1, the latter
  // rotated, substituted and given the round constant at the start of each round key.
  uint8_t roundConstant = 0x01;
  for (std::size_t word = 4; word < 4 * (kRounds + 1); ++word) {
    std::array<uint8_t, 4> temp{};
    std::copy_n(roundKeys_.begin() + static_cast<std::ptrdiff_t>(4 * (word - 1)), 4, temp.begin());
    if (word % 4 == 0) {
      std::rotate(temp.begin(), temp.begin() + 1, temp.end());
      for (uint8_t& b : temp) b = kSbox[b];
      temp[0] ^= roundConstant;
      roundConstant = Xtime(roundConstant);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      roundKeys_[4 * word + i] = static_cast<uint8_t>(roundKeys_[4 * (word - 4) + i] ^ temp[i]);
    }
  }
}

void Aes128::EncryptBlock(std::span<uint8_t, kAesBlockSize> block) const {
  AddRoundKey(block, roundKeys_, 0);
  for (std::size_t round = 1; round <= kRounds; ++round) {
    Substitute(block, kSbox);
    ShiftRows(block, false);
    if (round != kRounds) MixColumns(block, kMix);
    AddRoundKey(block, roundKeys_, round);
  }
}

void Aes128::DecryptBlock(std::span<uint8_t, kAesBlockSize> block) const {
  AddRoundKey(block, roundKeys_, kRounds);
  for (std::size_t round = kRounds; round-- > 0;) {
    ShiftRows(block, true);
    Substitute(block, kInverseSbox);
    AddRoundKey(block, roundKeys_, round);
    if (round != 0) MixColumns(block, kInverseMix);
  }
}

}  // namespace isp
