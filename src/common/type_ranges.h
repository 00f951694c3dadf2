// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sets of device type codes written as inclusive ranges: the routes of the
// link and of the cycle are chosen by membership in such sets.

#include <algorithm>
#include <cstdint>
#include <span>

namespace isp {

struct TypeRange {
  uint16_t first;
  uint16_t last;
};

inline bool InRanges(std::span<const TypeRange> ranges, uint16_t type) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [type](const TypeRange& r) { return type >= r.first && type <= r.last; });
}

}  // namespace isp
