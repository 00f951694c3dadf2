// SPDX-License-Identifier: GPL-2.0-or-later
// The device type sets the link routes by.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/device_sets.h"

namespace isp {
namespace {

std::vector<uint16_t> Members(bool (*isMember)(uint16_t)) {
  std::vector<uint16_t> members;
  // The counter is wider than the type so that it can pass 0xFFFF; a 16-bit one would wrap to 0
  // and the loop would never end.
  for (uint32_t type = 0; type <= 0xFFFF; ++type) {
    if (isMember(static_cast<uint16_t>(type))) members.push_back(static_cast<uint16_t>(type));
  }
  return members;
}

TEST(DeviceSetsTest, HidTypes) {
  // Members walks the types upwards, so the expected lists have to be in ascending order.
  EXPECT_EQ(Members(IsHidType),
            (std::vector<uint16_t>{100, 105, 131, 138, 141, 142, 144, 154, 159, 262}));
  // The framed types are the HID types without 138 and 159.
  EXPECT_EQ(Members(IsHidFramedType),
            (std::vector<uint16_t>{100, 105, 131, 141, 142, 144, 154, 262}));
}

TEST(DeviceSetsTest, MemoryWriteTypes) {
  EXPECT_EQ(Members(IsMemoryWriteType),
            (std::vector<uint16_t>{26,  29,  30,  37,  42,  99,  100, 102, 105, 116, 119, 120,
                                   121, 122, 123, 124, 125, 131, 135, 136, 137, 138, 140, 144,
                                   146, 147, 148, 150, 152, 153, 154, 157, 158, 159, 160}));
}

}  // namespace
}  // namespace isp
