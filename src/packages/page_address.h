// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where a page lives in the device and how a page request spells its address.

#include <array>
#include <cstdint>

#include "packages/processor_family.h"

namespace isp {

// Device address of page p: base + p * 128, except that a page at or above the
// family's data-area start K lies at 0x4000 + (p - K) * 128.
uint32_t PageDeviceAddress(const FamilyInfo& info, uint32_t page);

// The address bytes that follow the command letter of a page request.
struct PageAddressBytes {
  std::array<uint8_t, 3> bytes{};
  uint8_t size = 0;  // 2 for A16, 3 for A24L and A24B
};

// A16: 2 bytes, low byte first; A24L: 3 bytes, low byte first; A24B: 3 bytes,
// high byte first.
PageAddressBytes EncodePageAddress(const FamilyInfo& info, uint32_t page);

}  // namespace isp
