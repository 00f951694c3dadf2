// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The block mode of the secure messages: CBC over the full 16-byte blocks with
// the encrypted zero block as IV, and a residual tail of 1..15 bytes XORed with
// the encryption of the last IV. The IV is computed afresh for every message,
// nothing is chained between messages, and the text keeps its length.

#include <cstdint>
#include <span>

namespace isp {

// Encrypts bytes in place with key (cut or zero-padded to 16 bytes); any length.
void AesEncrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key);

// Undoes AesEncrypt in place.
void AesDecrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key);

}  // namespace isp
