// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 16-bit image fingerprint that names a build by its last 128 bytes and
// serves as the page value of some boot loaders.

#include <cstdint>
#include <span>

namespace isp {

struct ImageFingerprint {
  uint8_t H = 0x9B;
  uint8_t L = 0x45;

  void Start();         // back to the starting registers
  void Add(uint8_t a);  // takes in one more byte
  uint16_t Value() const { return static_cast<uint16_t>(H << 8 | L); }
};

// The fingerprint of `bytes`, from a fresh start.
uint16_t FingerprintOf(std::span<const uint8_t> bytes);

}  // namespace isp
