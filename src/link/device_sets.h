#pragma once
// The device type sets the link itself routes by: which types are reached
// over USB HID, and which ones page compare asks with the verify letter "C".

#include <cstdint>

namespace isp {

// The device is reached over USB HID instead of a COM port.
bool IsHidType(uint16_t deviceType);

// HID devices that talk in framed HID reports: the HID types without 138 and 159.
bool IsHidFramedType(uint16_t deviceType);

// Devices that write their program memory themselves; a verifying page compare
// asks them with "C" instead of "L".
bool IsMemoryWriteType(uint16_t deviceType);

}  // namespace isp
