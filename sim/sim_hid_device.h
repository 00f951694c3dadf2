// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device on the simulated USB bus. Its boot loader is a simulated device's
// (the commands reach it whole, or as the ISP frame inside the message); in
// front of it the device speaks framed or plain reports. Its program answers
// the request for the boot loader with "ISP-Ready" and re-enumerates: it is
// gone and back (same name, new object) in its boot loader. A device of a
// USB module answers the empty message with "ISP" once the module is in ISP
// mode. It can be pulled out at a chosen output report.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "host/hid_bus.h"
#include "sim/device_line.h"
#include "sim/simulated_device.h"

namespace isp::sim {

class SimHidBus;

enum class HidMode : uint8_t { Program, BootLoader };

struct SimHidOptions {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product = "ISP device";
  std::string serial = "0001";
  std::string manufacturer;
  bool framed = true;
  std::size_t outputReportLength = 64;
  HidMode start = HidMode::BootLoader;
  // What its program takes as the request for the boot loader.
  ByteString ispRequest;
  // It answers the empty message with "ISP" in its boot loader.
  bool module = false;
  // Gone this long while it re-enumerates; never back when not `comesBack`.
  uint64_t reenumerationUs = 1'500'000;
  bool comesBack = true;
  // After the restart it re-enumerates: into its program, or (a device that
  // finishes its update by itself) back into its boot loader once done.
  HidMode afterRestart = HidMode::Program;
  // A processor behind a USB module: its restart leaves the USB device in
  // place, and the module's resynchronisation message starts its boot loader.
  bool behindModule = false;
  // A USB module whose own processor runs its program when the module comes
  // up in ISP mode: the module passes bare messages to the processor's line
  // (its entry key, answered "?", and the start line, answered with the
  // ready word); the program misses the first `keysMissed` of them while it
  // starts.
  bool programBehind = false;
  uint32_t keysMissed = 0;
  // Said once the processor has taken a new program after the restart,
  // before the module re-enumerates ("OK:ETH" and the like; empty: nothing).
  std::string finishWord;
  uint64_t finishUs = 3'000'000;
  // At its restart (F4) it drops off the bus this long after its last answer
  // (the acknowledgement, or the finish word) reached the host. Real USB
  // devices reset within a few milliseconds of acknowledging.
  uint64_t resetGoneUs = 20'000;
  // Pulled out when the tool writes this output report (counted from 1).
  std::optional<uint64_t> pullOutAtReport;
  // The write of this output report fails once; the device stays.
  std::optional<uint64_t> failWriteAtReport;
};

class SimHidDevice : public DeviceLine {
 public:
  // `processor`: a processor of its own behind the module, reached through
  // the ISP frame (none: the frames reach the same boot loader).
  SimHidDevice(SimHidBus& bus, SimHidOptions options, const DeviceOptions& boot,
               const DeviceOptions* processor = nullptr);
  ~SimHidDevice() override;

  HidDeviceInfo Describe() const;
  std::size_t OutputReportLength() const { return options_.outputReportLength; }
  // An output report of the tool, report ID first.
  void HearReport(std::vector<uint8_t> report);
  // The tool's write in progress is the one at which the device is pulled out.
  bool PullOutNow();
  bool FailWriteNow();

  const SimulatedDevice& Device() const { return *device_; }
  const SimulatedDevice* Processor() const { return processor_.get(); }
  HidMode Mode() const { return mode_; }
  uint32_t Reenumerations() const { return reenumerations_; }

  // DeviceLine: what the boot loader says becomes input reports.
  uint64_t NowUs() override;
  void Listen(SerialSettings) override {}
  void Send(std::span<const uint8_t> bytes) override;
  void CallAt(uint64_t timeUs, std::function<void()> action) override;
  void Unplug() override;
  bool PacesBytes() const override { return false; }

 private:
  void OnMessage(const std::vector<uint8_t>& message);
  void SendMessage(const std::vector<uint8_t>& message);
  // Gone `goneUs` after its last answer reached the host, back after
  // `reenumerationUs` unless it never comes back.
  void Reenumerate(HidMode into, uint64_t goneUs);
  void Restart();
  // The module's relay of a bare message to the program behind it; false
  // when the message is not the program's.
  bool RelayToProgram(const std::vector<uint8_t>& message);

  SimHidBus& bus_;
  SimHidOptions options_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<SimulatedDevice> processor_;
  HidMode mode_;
  uint64_t reportsHeard_ = 0;
  uint64_t nextInputUs_ = 0;
  uint32_t reenumerations_ = 0;
  uint32_t pageWritesAtStart_ = 0;
  // Reassembly of the tool's framed reports.
  std::vector<uint8_t> incoming_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace isp::sim
