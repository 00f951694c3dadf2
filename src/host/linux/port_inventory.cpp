// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/port_inventory.h"

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "host/linux/port_diagnosis.h"
#include "host/linux/serial_port_names.h"
#include "host/linux/system_text.h"
#include "host/linux/uucp_lock.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByIdFolder = "/dev/serial/by-id/";

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Text(const char* value) { return value != nullptr ? value : ""; }

// The USB device a tty or hidraw node hangs from; none for other buses.
std::optional<UsbIdentity> UsbOf(udev_device* device) {
  // The parent is owned by the child: no reference of its own.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  if (usb == nullptr) return std::nullopt;
  return UsbIdentity{Text(udev_device_get_sysattr_value(usb, "idVendor")),
                     Text(udev_device_get_sysattr_value(usb, "idProduct")),
                     Text(udev_device_get_sysattr_value(usb, "serial")),
                     Text(udev_device_get_sysattr_value(usb, "manufacturer")),
                     Text(udev_device_get_sysattr_value(usb, "product"))};
}

// Access and group of the node, holders by lock file and by open descriptor.
void AddAccessAndHolders(SerialPortEntry& entry, const PortInventoryFolders& folders) {
  entry.mayOpen = ::access(entry.path.c_str(), R_OK | W_OK) == 0;
  struct stat info {};
  if (::stat(entry.path.c_str(), &info) == 0) entry.group = GroupName(info.st_gid);
  if (const std::optional<pid_t> pid = LiveLockHolder(folders.lockDir, entry.path)) {
    entry.holders.push_back({*pid, ReadFirstLine("/proc/" + std::to_string(*pid) + "/comm"), true});
  }
  for (const auto& [pid, command] : HolderList(entry.path, "/proc", ::getpid())) {
    const bool known = std::any_of(entry.holders.begin(), entry.holders.end(),
                                   [pid = pid](const PortHolder& h) { return h.pid == pid; });
    if (!known) entry.holders.push_back({pid, command, false});
  }
}

template <typename Visit>
void ForEachDevice(udev* context, const char* subsystem, Visit visit) {
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context));
  if (!enumerate) return;
  udev_enumerate_add_match_subsystem(enumerate.get(), subsystem);
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* item = nullptr;
  udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevPtr<udev_device> device(udev_device_new_from_syspath(context, udev_list_entry_get_name(item)));
    if (device) visit(device.get());
  }
}

// The COMn links of the alias folder by the real path they lead to.
std::map<std::string, std::vector<std::string>> AliasesByTarget(const fs::path& aliasDir) {
  std::map<std::string, std::vector<std::string>> aliases;
  std::error_code ec;
  for (const auto& link : fs::directory_iterator(aliasDir, ec)) {
    const std::string name = link.path().filename().string();
    if (!ComAliasNumber(name) || !fs::is_symlink(link.symlink_status(ec))) continue;
    std::error_code resolveError;
    const fs::path target = fs::canonical(link.path(), resolveError);
    if (!resolveError) aliases[target.string()].push_back(name);
  }
  for (auto& [target, names] : aliases) std::sort(names.begin(), names.end());
  return aliases;
}

}  // namespace

std::vector<SerialPortEntry> ListSerialPortEntries(const PortInventoryFolders& folders) {
  std::map<std::string, std::vector<std::string>> aliases = AliasesByTarget(folders.aliasDir);
  std::vector<SerialPortEntry> ports;
  UdevPtr<udev> context(udev_new());
  if (context) {
    ForEachDevice(context.get(), "tty", [&](udev_device* device) {
      // A tty without a device below it is a console or a pseudo-terminal.
      udev_device* parent = udev_device_get_parent(device);
      const char* node = udev_device_get_devnode(device);
      if (parent == nullptr || node == nullptr) return;
      SerialPortEntry entry;
      entry.path = node;
      udev_list_entry* link = nullptr;
      udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device)) {
        const std::string name = udev_list_entry_get_name(link);
        if (name.starts_with(kByIdFolder)) entry.byId.push_back(name);
      }
      std::sort(entry.byId.begin(), entry.byId.end());
      for (udev_device* up = parent; up != nullptr && entry.driver.empty(); up = udev_device_get_parent(up)) {
        entry.driver = Text(udev_device_get_driver(up));
      }
      entry.usb = UsbOf(device);
      ports.push_back(std::move(entry));
    });
  }
  // Aliases that lead elsewhere (a pseudo-terminal of a simulator) count too.
  for (SerialPortEntry& entry : ports) {
    std::error_code ec;
    const fs::path real = fs::canonical(entry.path, ec);
    const auto found = aliases.find(ec ? entry.path : real.string());
    if (found == aliases.end()) continue;
    entry.aliases = found->second;
    aliases.erase(found);
  }
  for (auto& [target, names] : aliases) {
    SerialPortEntry entry;
    entry.path = target;
    entry.aliases = names;
    ports.push_back(std::move(entry));
  }
  for (SerialPortEntry& entry : ports) AddAccessAndHolders(entry, folders);
  std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.path < b.path; });
  return ports;
}

std::vector<HidDeviceEntry> ListHidDevices(uint16_t vendorId) {
  std::vector<HidDeviceEntry> devices;
  UdevPtr<udev> context(udev_new());
  if (!context) return devices;
  ForEachDevice(context.get(), "hidraw", [&](udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    const std::optional<UsbIdentity> usb = UsbOf(device);
    if (node == nullptr || !usb) return;
    if (std::strtoul(usb->vendor.c_str(), nullptr, 16) != vendorId) return;
    devices.push_back({node, *usb, ::access(node, R_OK | W_OK) == 0});
  });
  std::sort(devices.begin(), devices.end(), [](const HidDeviceEntry& a, const HidDeviceEntry& b) { return a.path < b.path; });
  return devices;
}

}  // namespace isp
