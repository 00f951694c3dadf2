// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one-bit left rotations the framings' check values are built from.

#include <cstdint>

namespace isp::sim {

inline uint8_t Rol8(uint8_t v) { return static_cast<uint8_t>(v << 1 | v >> 7); }
inline uint16_t Rol16(uint16_t v) { return static_cast<uint16_t>(v << 1 | v >> 15); }

}  // namespace isp::sim
