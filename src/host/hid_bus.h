// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB HID seam: the devices the system lists, opening one, writing one
// output report, and what comes back (whole input reports, arrivals and
// removals) delivered on the cycle's thread when the pump asks for it. Linux
// uses hidapi (hidraw); tests use simulated devices under virtual time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace isp {

// What the system says about one listed device. `id` names this appearance:
// a device that goes away and comes back gets a new id (a new object), even
// with the same path and strings.
struct HidDeviceInfo {
  uint64_t id = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;
  std::string serial;
  std::string manufacturer;
  std::string path;
};

// The answer of a write: ok, or the system's text and code for the failure.
struct HidWriteResult {
  bool ok = true;
  uint32_t code = 0;
  std::string text;
};

// One opened device.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual const HidDeviceInfo& Info() const = 0;
  // The length of an output report, report ID included.
  virtual std::size_t OutputReportLength() const = 0;
  // Writes one output report (its first byte is the report ID); blocks until
  // the system took it or refused it.
  virtual HidWriteResult Write(std::span<const uint8_t> report) = 0;
};

// What the bus hands over on the cycle's thread.
class HidEvents {
 public:
  virtual ~HidEvents() = default;
  virtual void HidArrived(const HidDeviceInfo& device) = 0;
  virtual void HidRemoved(const HidDeviceInfo& device) = 0;
  // After arrivals and removals: the set of devices changed.
  virtual void HidChanged() = 0;
  // One whole input report of an opened device, report ID first.
  virtual void HidInput(uint64_t deviceId, std::span<const uint8_t> report) = 0;
};

class HidBus {
 public:
  virtual ~HidBus() = default;
  // Every device the system lists now.
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Opens a listed device; none when it is gone or cannot be opened.
  virtual std::unique_ptr<HidDevice> Open(const HidDeviceInfo& device) = 0;
  // Hands what happened since the last call to `events`: arrivals, removals,
  // the change notice, then input reports in their order. Never blocks.
  virtual void Dispatch(HidEvents& events) = 0;
};

}  // namespace isp
