// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device on a USB serial adapter of its own that restarts as another USB
// device when it enters and leaves ISP mode: its port vanishes once its last
// answer has left, and is back `timing.reenumerationUs` later (unless
// `portComesBack` is off), with the device listening behind it.

#include <cstdint>

#include "sim/device_line.h"
#include "sim/device_options.h"
#include "sim/device_output.h"

namespace isp::sim {

class UsbPresence {
 public:
  UsbPresence(const DeviceOptions& options, DeviceOutput& output, DeviceLine& line)
      : options_(options), output_(output), line_(line) {}

  void Reenumerate();

  bool Away() const { return away_; }
  uint32_t Reenumerations() const { return reenumerations_; }

 private:
  const DeviceOptions& options_;
  DeviceOutput& output_;
  DeviceLine& line_;
  bool away_ = false;
  uint32_t reenumerations_ = 0;
  uint64_t generation_ = 0;  // a later restart decides when the port is back
};

}  // namespace isp::sim
