// SPDX-License-Identifier: GPL-2.0-or-later
#include "hid/hid_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devices/device_types.h"

namespace isp {
namespace {

// Packages of these types make the tool look for their products whatever the
// device type of the package in use: they are one product on one USB link.
constexpr std::array<uint16_t, 2> kUsbCompanionProducts = {131, 154};

}  // namespace

std::string DeviceName(const HidDeviceInfo& device) {
  std::string name = "V/I";
  if (!device.product.empty()) name += "/N";
  if (!device.serial.empty()) name += "/S";
  if (!device.manufacturer.empty()) name += "/M";
  std::array<char, 16> ids{};
  std::snprintf(ids.data(), ids.size(), "%.4x %.4x", device.vendorId, device.productId);
  name += " = ";
  name += ids.data();
  for (const std::string* text : {&device.product, &device.serial, &device.manufacturer}) {
    if (!text->empty()) name += " " + *text;
  }
  return name;
}

std::vector<uint16_t> WantedProducts(uint16_t deviceType, const PackageSet& packages) {
  std::vector<uint16_t> products;
  for (uint16_t companion : kUsbCompanionProducts) {
    if (packages.HasFlag(companion)) products.push_back(companion);
  }
  if (!products.empty()) return products;
  const uint16_t product = TraitsFor(deviceType).usbProduct;
  return {product != 0 ? product : deviceType};
}

bool IsWanted(const HidDeviceInfo& device, uint16_t vendorId, const std::vector<uint16_t>& products) {
  return device.vendorId == vendorId &&
         std::find(products.begin(), products.end(), device.productId) != products.end();
}

}  // namespace isp
