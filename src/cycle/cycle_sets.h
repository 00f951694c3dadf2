// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device type sets that choose the routes of the cycle beyond single
// traits, read from the device-type table by the effective type: the bus
// converter 199 is a bus expander, unless it is connected directly (30199).

#include <cstdint>

namespace isp {

// Restart mode always.
bool IsSelfRestart(uint16_t effectiveType);

// Expanders of a bus, updated one address after the other.
bool IsBusModule(uint16_t effectiveType);

}  // namespace isp
