// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Making simulated devices from their options, and finding the device model
// behind a LineDevice again to look at it afterwards.

#include <memory>
#include <string>

#include "sim/device_line.h"
#include "sim/device_options.h"
#include "sim/simulated_device.h"

namespace isp::sim {

// Empty when the options make a device; otherwise why not.
std::string CheckDeviceOptions(const DeviceOptions& options);

// Null when CheckDeviceOptions refuses the options.
std::unique_ptr<SimulatedDevice> MakeSimulatedDevice(const DeviceOptions& options);
std::unique_ptr<LineDevice> MakeDevice(const DeviceOptions& options);

// The simulated device behind `device`, or null for any other kind.
const SimulatedDevice* Inspect(const LineDevice& device);

}  // namespace isp::sim
