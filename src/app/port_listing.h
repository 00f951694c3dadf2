// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `isp --list-ports`: the serial ports and the maker's USB devices, as lines
// for a person or, with --json, one JSON object per port or device.

#include <iosfwd>
#include <vector>

#include "host/linux/port_inventory.h"

namespace isp {

void PrintPortListing(std::ostream& out, const std::vector<SerialPortEntry>& ports,
                      const std::vector<HidDeviceEntry>& hidDevices, uint16_t vendorId);

void PrintPortListingJson(std::ostream& out, const std::vector<SerialPortEntry>& ports,
                          const std::vector<HidDeviceEntry>& hidDevices);

}  // namespace isp
