// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which USB devices the tool lists, and how it names them.

#include <cstdint>
#include <string>
#include <vector>

#include "host/hid_bus.h"
#include "packages/package_set.h"

namespace isp {

// "V/I/N/S/M = vvvv pppp product serial maker": the letters and the strings
// only for the strings the device has.
std::string DeviceName(const HidDeviceInfo& device);

// The product IDs wanted for the device type: the type's USB product (its own
// code unless its row names another), or, when the package set holds a
// package of a USB companion set, the products of the packages it holds.
std::vector<uint16_t> WantedProducts(uint16_t deviceType, const PackageSet& packages);

// The maker's device with one of the wanted products.
bool IsWanted(const HidDeviceInfo& device, uint16_t vendorId, const std::vector<uint16_t>& products);

}  // namespace isp
