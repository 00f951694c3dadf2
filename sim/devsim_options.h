// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line of isp-devsim: which device to simulate, how it is
// reached, and which faults it shows.

#include <filesystem>
#include <string>
#include <vector>

#include "sim/bus_expander.h"
#include "sim/device_options.h"
#include "sim/pty_front_end.h"

namespace isp::sim {

struct DevsimSettings {
  DeviceOptions device;
  PtyFrontEndOptions frontEnd;
  bool help = false;
  std::string error;  // set when the command line cannot be used
  // The device's memory lives on in this file: read at start when it exists
  // (in place of --program), written back when the device is switched off.
  std::filesystem::path flashFile;
  // Expanders on an RS-485 bus (--bus): when there are any, the bus stands on
  // the line instead of the one device.
  std::vector<BusExpanderOptions> bus;
};

// `args` without the program name. `comDir` is where COMn aliases go when
// the command line names no folder (the tool's alias folder).
DevsimSettings ParseDevsimArguments(const std::vector<std::string>& args,
                                    const std::filesystem::path& comDir);

std::string DevsimUsage();

}  // namespace isp::sim
