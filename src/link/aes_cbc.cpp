// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/aes_cbc.h"

#include <algorithm>
#include <array>

#include "link/aes128.h"

namespace isp {

namespace {

using AesBlock = std::array<uint8_t, kAesBlockSize>;

void XorInto(std::span<uint8_t> target, std::span<const uint8_t> mask) {
  for (std::size_t i = 0; i < target.size(); ++i) target[i] ^= mask[i];
}

AesBlock EncryptedZeroBlock(const Aes128& cipher) {
  AesBlock iv{};
  cipher.EncryptBlock(iv);
  return iv;
}

// The same keystream both ways: E(IV) over the first r bytes of the tail.
void MaskResidual(std::span<uint8_t> tail, AesBlock iv, const Aes128& cipher) {
  cipher.EncryptBlock(iv);
  XorInto(tail, iv);
}

// Rounds down to whole blocks: 37 gives 32 and leaves a tail of 5, while 15 gives 0.
std::size_t FullBlockBytes(std::size_t length) { return length - length % kAesBlockSize; }

}  // namespace

void AesEncrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  const Aes128 cipher(key);
  AesBlock iv = EncryptedZeroBlock(cipher);
  const std::size_t fullBytes = FullBlockBytes(bytes.size());
  for (std::size_t at = 0; at < fullBytes; at += kAesBlockSize) {
    const auto block = bytes.subspan(at).first<kAesBlockSize>();
    XorInto(block, iv);
    cipher.EncryptBlock(block);
    std::copy(block.begin(), block.end(), iv.begin());
  }
  if (fullBytes < bytes.size()) MaskResidual(bytes.subspan(fullBytes), iv, cipher);
}

void AesDecrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  const Aes128 cipher(key);
  AesBlock iv = EncryptedZeroBlock(cipher);
  const std::size_t fullBytes = FullBlockBytes(bytes.size());
  for (std::size_t at = 0; at < fullBytes; at += kAesBlockSize) {
    const auto block = bytes.subspan(at).first<kAesBlockSize>();
    AesBlock ciphertext{};
    std::copy(block.begin(), block.end(), ciphertext.begin());
    cipher.DecryptBlock(block);
    XorInto(block, iv);
    iv = ciphertext;
  }
  if (fullBytes < bytes.size()) MaskResidual(bytes.subspan(fullBytes), iv, cipher);
}

}  // namespace isp
