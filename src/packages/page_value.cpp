// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/page_value.h"

#include <bit>

#include "packages/page_address.h"

namespace isp {

namespace {

// P9600 pages from 9500 on use the rolling sum, seeded so that page 9500 gets 0x4800.
constexpr uint32_t kP9600SeedOffset = 1197568;

}  // namespace

uint32_t RollingSumStep(uint32_t sum, uint8_t byte, uint32_t index) {
  sum += byte;
  // Bits 7 to 14 of the sum are folded into bits 4 to 11. The order of the four steps matters,
  // since each works on the previous result.
  sum ^= ((sum >> 7) & 0xFF) * 16;
  sum += index % 7;
  return std::rotl(sum, 1);
}

uint32_t RollingPageSum(uint32_t seed, std::span<const uint8_t, kPageSize> page) {
  uint32_t sum = seed;
  for (uint32_t i = 0; i < kPageBytes; ++i) sum = RollingSumStep(sum, page[i], i);
  return sum;
}

uint32_t RollingSumSeed(const FamilyInfo& info, uint32_t page) {
  switch (info.pageValue) {
    case PageValueSource::P5604Rule:
      return page * kPageBytes;
    case PageValueSource::P9600Rule:
      // Below page 9356 this unsigned subtraction wraps, but those pages are covered by the table
      // and do not need the seed.
      return page * kPageBytes - kP9600SeedOffset;
    default:
      return PageDeviceAddress(info, page);
  }
}

uint32_t TablePageValue(uint32_t pageValueSeed, const FamilyInfo& info, uint32_t page,
                        std::span<const uint8_t, kPageSize> bytes) {
  return RollingPageSum(pageValueSeed ^ PageDeviceAddress(info, page), bytes);
}

PageValueSource PageValueSourceFor(const FamilyInfo& info, uint32_t page, bool verify) {
  switch (info.pageValue) {
    case PageValueSource::P5604Rule:
      // Only compare-only mode uses the table, and only for the pages it covers.
      return !verify && page < info.pageTableEntries ? PageValueSource::Table
                                                     : PageValueSource::RollingSum;
    case PageValueSource::P9600Rule:
      // With 9500 entries, page 9499 is the last one proved by the table and page 9500 the first
      // by the rolling sum, in both modes.
      return page < info.pageTableEntries ? PageValueSource::Table : PageValueSource::RollingSum;
    default:
      return info.pageValue;
  }
}

std::optional<uint32_t> PageTableEntry(const FamilyInfo& info, std::span<const uint8_t> data,
                                       uint32_t page) {
  if (!info.pageTableOffset || page >= info.pageTableEntries) return std::nullopt;
  const std::size_t offset = *info.pageTableOffset + std::size_t{page} * 4;
  if (offset + 4 > data.size()) return std::nullopt;
  // Assembling the bytes by shifts gives the same value on any host byte order and needs no
  // alignment.
  return uint32_t{data[offset]} | uint32_t{data[offset + 1]} << 8 |
         uint32_t{data[offset + 2]} << 16 | uint32_t{data[offset + 3]} << 24;
}

}  // namespace isp
