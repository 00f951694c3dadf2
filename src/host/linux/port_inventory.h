// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the system knows of the ports a device can be reached on: every serial
// port it lists (with its stable names, driver, USB identity, whether this
// user may open it and who holds it) and the maker's USB HID devices. The
// USB identities come from libudev.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace isp {

struct UsbIdentity {
  std::string vendor;   // four hexadecimal digits, as the device gives them
  std::string product;
  std::string serial;   // empty when the device gives none
  std::string manufacturer;
  std::string productName;
};

struct PortHolder {
  pid_t pid = 0;
  std::string command;  // the process's name
  bool byLockFile = false;  // a UUCP lock file names it (else it has the port open)
};

struct SerialPortEntry {
  std::string path;                  // /dev/ttyUSB0
  std::vector<std::string> byId;     // links under /dev/serial/by-id
  std::vector<std::string> aliases;  // COMn links of the alias folder that lead here
  std::string driver;                // ftdi_sio, cp210x, serial8250, ...; empty when unknown
  std::optional<UsbIdentity> usb;
  bool mayOpen = false;              // read and write for this user
  std::string group;                 // the device's group (to join when mayOpen is false)
  std::vector<PortHolder> holders;
};

struct HidDeviceEntry {
  std::string path;  // /dev/hidrawN
  UsbIdentity usb;
  bool mayOpen = false;
};

struct PortInventoryFolders {
  std::filesystem::path aliasDir = "/dev";
  std::filesystem::path lockDir;  // empty: no lock files are looked at
};

// The serial ports of udev's tty list that sit on a device (not the virtual
// consoles), and the targets of the COMn aliases, sorted by path.
std::vector<SerialPortEntry> ListSerialPortEntries(const PortInventoryFolders& folders);

// The hidraw devices whose USB vendor is `vendorId`.
std::vector<HidDeviceEntry> ListHidDevices(uint16_t vendorId);

}  // namespace isp
