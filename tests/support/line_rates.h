// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The lines of the simulated devices as their tests name them: a rate
// without parity, and the rates they meet most.

#include <cstdint>

#include "host/serial_device.h"

namespace isp::sim {

constexpr SerialSettings N(uint32_t baud) { return {baud, Parity::None}; }

inline constexpr SerialSettings k4800 = N(4800);
inline constexpr SerialSettings k9600 = N(9600);
inline constexpr SerialSettings k19200 = N(19200);
inline constexpr SerialSettings k57600 = N(57600);
inline constexpr SerialSettings k115200 = N(115200);

}  // namespace isp::sim
