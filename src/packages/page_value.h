// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 4-byte page values by which a device proves a page's contents, and the
// page-table entries that carry them in a package.

#include <cstdint>
#include <optional>
#include <span>

#include "packages/processor_family.h"

namespace isp {

// One round of the rolling page sum for byte b at index i (0..127):
// S += b; S ^= ((S >> 7) & 0xFF) * 16; S += i mod 7; S = rotl(S).
uint32_t RollingSumStep(uint32_t sum, uint8_t byte, uint32_t index);

// The rolling page sum of a page's 128 bytes, starting from seed.
uint32_t RollingPageSum(uint32_t seed, std::span<const uint8_t, kPageSize> page);

// The seed of the rolling page sum of page p: the device address for B50,
// p * 128 for P5604, p * 128 - 1197568 for P9600 (page 9500: 0x4800). Other
// families never use the rolling sum; they get the device address.
uint32_t RollingSumSeed(const FamilyInfo& info, uint32_t page);

// The page-table entry of page p as our devices and the packaging tool compute
// it: the rolling page sum seeded with pageValueSeed XOR the device address.
uint32_t TablePageValue(uint32_t pageValueSeed, const FamilyInfo& info, uint32_t page,
                        std::span<const uint8_t, kPageSize> bytes);

// Which value proves page p in the given mode: Fingerprint, Table or RollingSum
// (the P5604 and P9600 rules resolved for the page).
PageValueSource PageValueSourceFor(const FamilyInfo& info, uint32_t page, bool verify);

// The page-table entry of page p in a package's data (4 bytes, least
// significant first); none without a table, beyond its entries, or when the
// data is too short to hold it.
std::optional<uint32_t> PageTableEntry(const FamilyInfo& info, std::span<const uint8_t> data,
                                       uint32_t page);

}  // namespace isp
