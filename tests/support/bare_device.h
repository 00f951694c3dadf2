// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A simulated device given only its family and type; everything else as
// device options start.

#include <cstdint>

#include "packages/processor_family.h"
#include "sim/device_options.h"

namespace isp::sim {

inline DeviceOptions BareDevice(Family family, uint16_t type = 12) {
  DeviceOptions options;
  options.family = family;
  options.deviceType = type;
  return options;
}

}  // namespace isp::sim
