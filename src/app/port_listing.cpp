// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_listing.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <string>

namespace isp {
namespace {

using Json = nlohmann::ordered_json;

// The groups every user is in or nobody should join for a port.
bool GroupToJoin(const std::string& group) { return !group.empty() && group != "root"; }

std::string UsbText(const UsbIdentity& usb) {
  std::string text = "USB " + usb.vendor + ":" + usb.product;
  for (const std::string* part : {&usb.manufacturer, &usb.productName}) {
    if (!part->empty()) text += " " + *part;
  }
  if (!usb.serial.empty()) text += ", serial " + usb.serial;
  return text;
}

Json UsbJson(const UsbIdentity& usb) {
  Json json;
  json["vendor"] = usb.vendor;
  json["product"] = usb.product;
  json["serial"] = usb.serial;
  json["manufacturer"] = usb.manufacturer;
  json["product_name"] = usb.productName;
  return json;
}

void WriteListingLine(std::ostream& out, const Json& json) {
  // Strings from devices are not always UTF-8.
  out << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

void PrintPortListing(std::ostream& out, const std::vector<SerialPortEntry>& ports,
                      const std::vector<HidDeviceEntry>& hidDevices, uint16_t vendorId) {
  out << "Serial ports:\n";
  if (ports.empty()) out << "  (none)\n";
  for (const SerialPortEntry& port : ports) {
    out << "  " << port.path;
    for (const std::string& alias : port.aliases) out << " " << alias;
    if (!port.driver.empty()) out << "  " << port.driver;
    if (port.usb) out << "  " << UsbText(*port.usb);
    out << '\n';
    for (const std::string& link : port.byId) out << "    " << link << '\n';
    if (!port.mayOpen) {
      out << "    not open to this user";
      if (GroupToJoin(port.group)) {
        out << ": join the group " << port.group << " (sudo usermod -aG " << port.group << " $USER) and log in again";
      }
      out << '\n';
    }
    for (const PortHolder& holder : port.holders) {
      out << "    held by process " << holder.pid << " (" << holder.command << ")"
          << (holder.byLockFile ? ", by its lock file" : "") << '\n';
    }
  }
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "%04x", vendorId);
  out << "USB devices of vendor " << vendor << ":\n";
  if (hidDevices.empty()) out << "  (none)\n";
  for (const HidDeviceEntry& device : hidDevices) {
    out << "  " << device.path << "  " << UsbText(device.usb) << (device.mayOpen ? "" : "  (not open to this user)")
        << '\n';
  }
}

void PrintPortListingJson(std::ostream& out, const std::vector<SerialPortEntry>& ports,
                          const std::vector<HidDeviceEntry>& hidDevices) {
  for (const SerialPortEntry& port : ports) {
    Json json;
    json["kind"] = "serial";
    json["path"] = port.path;
    json["aliases"] = port.aliases;
    json["by_id"] = port.byId;
    json["driver"] = port.driver;
    json["usb"] = port.usb ? UsbJson(*port.usb) : Json(nullptr);
    json["may_open"] = port.mayOpen;
    json["group"] = port.group;
    json["join_group"] = !port.mayOpen && GroupToJoin(port.group) ? Json(port.group) : Json(nullptr);
    Json holders = Json::array();
    for (const PortHolder& holder : port.holders) {
      holders.push_back({{"pid", holder.pid}, {"command", holder.command}, {"lock_file", holder.byLockFile}});
    }
    json["held_by"] = holders;
    WriteListingLine(out, json);
  }
  for (const HidDeviceEntry& device : hidDevices) {
    Json json;
    json["kind"] = "hid";
    json["path"] = device.path;
    json["usb"] = UsbJson(device.usb);
    json["may_open"] = device.mayOpen;
    WriteListingLine(out, json);
  }
  out << std::flush;
}

}  // namespace isp
