// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A simulated device running its program, as an update finds it.

#include <cstdint>
#include <utility>
#include <vector>

#include "packages/processor_family.h"
#include "sim/device_options.h"

namespace isp::test {

inline sim::DeviceOptions RunningDevice(uint16_t type, Family family, std::vector<uint8_t> program) {
  sim::DeviceOptions options;
  options.deviceType = type;
  options.family = family;
  options.program = std::move(program);
  options.start = sim::StartMode::NormalFirmware;
  return options;
}

}  // namespace isp::test
