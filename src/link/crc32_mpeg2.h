// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// CRC-32/MPEG-2, the check of the secure messages: polynomial 0x04C11DB7 taken
// most significant bit first, start 0xFFFFFFFF, no reflection, no final XOR.
// "123456789" gives 0x0376E6E7.

#include <cstdint>
#include <span>

namespace isp {

inline constexpr uint32_t kCrc32Mpeg2Start = 0xFFFFFFFF;

// Continues crc over bytes; a run split in pieces gives the same result as one run.
uint32_t Crc32Mpeg2(std::span<const uint8_t> bytes, uint32_t crc = kCrc32Mpeg2Start);

}  // namespace isp
