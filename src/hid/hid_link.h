// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB HID link of the main window: the list of the maker's devices that
// fit the package, the device in use, its reports both ways, and the devices
// coming and going. Everything runs on the cycle's thread, when the pump
// hands over what the bus saw.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/hid_reports.h"
#include "host/controls.h"
#include "host/hid_bus.h"
#include "host/status_sink.h"
#include "link/link.h"
#include "packages/package_set.h"

namespace isp {

class HidLink : public HidEvents {
 public:
  HidLink(HidBus& bus, Link& link, CycleState& state, const SharedValues& values,
          const PackageSet& packages, StatusSink& status, Controls& controls);
  ~HidLink() override;
  HidLink(const HidLink&) = delete;
  HidLink& operator=(const HidLink&) = delete;

  // What the bus saw since the last step, then the operator's pick in the list.
  void Pump();

  // Lists the devices that fit the package (only for USB device types) and
  // names the single one in the status bar.
  void RebuildList();
  const std::vector<HidDeviceInfo>& Listed() const { return listed_; }

  // Takes the listed device as the one in use; false when there is no such
  // entry or it cannot be opened.
  bool Select(std::size_t index);
  // Stops taking the device's data and forgets it.
  void Detach();
  bool Attached() const { return current_ != nullptr; }
  const std::string& CurrentName() const { return currentName_; }

  // Sends one command as reports to the device in use.
  void Transmit(std::span<const uint8_t> command);

  // Set while the device re-enumerates: a device of the chosen name that
  // arrives is taken over.
  bool awaitingArrival = false;
  // Switches awaitingArrival on, and takes a device of the chosen name that
  // is listed already (it came back before anyone waited for it).
  void AwaitReturn();

  // The device is told to restart: from now on its leaving is counted, in
  // use or, when it was put down meanwhile, by its name.
  void MarkRestart() { removalsAtRestart_ = removals_; }
  // The chosen device left the bus since the last MarkRestart. A device that
  // resets within milliseconds of acknowledging its restart can be gone
  // before anyone waits for its leaving.
  bool LeftSinceRestart() const { return removals_ != removalsAtRestart_; }
  // How often the chosen device left the bus, counted as for LeftSinceRestart.
  uint64_t Removals() const { return removals_; }
  // Commands to a framed device go inside the ISP command frame.
  bool framing = false;
  // The next framed transmission carries FF FF in place of its length.
  bool restartMarker = false;

  // HidEvents.
  void HidArrived(const HidDeviceInfo& device) override;
  void HidRemoved(const HidDeviceInfo& device) override;
  void HidChanged() override;
  void HidInput(uint64_t deviceId, std::span<const uint8_t> report) override;

 private:
  bool ForUsbType() const;
  bool Attach(const HidDeviceInfo& device);
  void Write(std::span<const uint8_t> report);

  HidBus& bus_;
  Link& link_;
  CycleState& state_;
  const SharedValues& values_;
  const PackageSet& packages_;
  StatusSink& status_;
  Controls& controls_;
  std::vector<HidDeviceInfo> listed_;
  std::unique_ptr<HidDevice> current_;
  std::string currentName_;
  FramedReassembly reassembly_;
  uint64_t removals_ = 0;
  uint64_t removalsAtRestart_ = 0;
};

}  // namespace isp
