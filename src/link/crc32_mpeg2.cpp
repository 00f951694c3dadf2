// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/crc32_mpeg2.h"

#include <array>

namespace isp {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Entry i: the register after shifting the byte i through it from the top.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000U) != 0 ? (value << 1) ^ kPolynomial : value << 1;
    }
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Mpeg2(std::span<const uint8_t> bytes, uint32_t crc) {
  for (const uint8_t b : bytes) crc = (crc << 8) ^ kTable[((crc >> 24) ^ b) & 0xFF];
  return crc;
}

}  // namespace isp
