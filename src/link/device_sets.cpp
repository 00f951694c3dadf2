// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/device_sets.h"

#include "devices/device_types.h"

namespace isp {

bool IsHidType(uint16_t deviceType) { return TraitsFor(deviceType).IsHid(); }

bool IsHidFramedType(uint16_t deviceType) { return TraitsFor(deviceType).framing == Framing::HidFramed; }

bool IsMemoryWriteType(uint16_t deviceType) { return TraitsFor(deviceType).Has(kWritesMemory); }

}  // namespace isp
