// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device type sets the link itself routes by, as views of the device-type
// table: which types are reached over USB HID, and which ones page compare
// asks with the verify letter "C".

#include <cstdint>

namespace isp {

// The device is reached over USB HID instead of a COM port.
bool IsHidType(uint16_t deviceType);

// HID devices that talk in framed HID reports, not one plain report per command.
bool IsHidFramedType(uint16_t deviceType);

// Devices that write their program memory themselves; a verifying page compare
// asks them with "C" instead of "L".
bool IsMemoryWriteType(uint16_t deviceType);

}  // namespace isp
