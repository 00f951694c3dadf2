// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One simulated device on a serial line: its flash, its boot loader and its
// running program, with the faults it was given. Tests read its memory and
// counters afterwards.

#include <cstdint>
#include <memory>
#include <span>

#include "sim/boot_loader.h"
#include "sim/device_counters.h"
#include "sim/device_faults.h"
#include "sim/device_identity.h"
#include "sim/device_line.h"
#include "sim/device_options.h"
#include "sim/device_output.h"
#include "sim/device_routes.h"
#include "sim/flash_memory.h"
#include "sim/framed_line.h"
#include "sim/normal_firmware.h"
#include "sim/usb_presence.h"

namespace isp::sim {

enum class DeviceMode : uint8_t { Off, BootLoader, NormalFirmware, Unplugged };

class SimulatedDevice : public LineDevice {
 public:
  // The options must have passed CheckDeviceOptions (device_factory.h).
  explicit SimulatedDevice(DeviceOptions options);
  ~SimulatedDevice() override;

  void Attach(DeviceLine& line) override;
  void OnByte(uint8_t byte) override;
  // A whole command for the boot loader, delivered by a bus in front of the
  // device; nothing while the program runs.
  void HearCommand(std::span<const uint8_t> command);
  // Commands that reach the boot loader whole, in USB messages (see BootLoader).
  void OnWholeCommand(std::span<const uint8_t> command) { bootLoader_.OnWholeCommand(command); }
  void OnPaddedCommand(const std::vector<uint8_t>& padded) { bootLoader_.OnPaddedCommand(padded); }

  // The operator switches the device off and on again. Switched on in ISP
  // mode the boot loader greets at `bootLoaderSettings` as `greeting` says.
  void PowerCycle(StartMode start);

  const DeviceOptions& Options() const { return options_; }
  const FlashMemory& Flash() const { return flash_; }
  const DeviceCounters& Counters() const { return counters_; }
  DeviceMode Mode() const;
  SerialSettings Listening() const { return output_.Settings(); }
  bool Scrambled() const { return bootLoader_.Scrambled(); }
  uint32_t StreamKey() const { return bootLoader_.StreamKey(); }
  bool Silent() const { return output_.Silent(); }
  const OptionRegisterModel& Registers() const { return bootLoader_.Registers(); }
  // The link framing in front of it, and its USB port's comings and goings.
  const FramedLine& Link() const { return link_; }
  const UsbPresence& Usb() const { return usb_; }

 private:
  void Hear(uint8_t byte);  // a byte out of the link framing
  void RunProgram();
  void RunBootLoader(Greeting greeting);
  void EnterFromProgram(SerialSettings settings, Greeting greeting);
  void LeaveBootLoader();
  void FinishUpdateAlone();
  Greeting SwitchOnGreeting() const;

  DeviceOptions options_;
  const SharedValues& values_;
  const DeviceRoute& route_;
  DeviceCounters counters_;
  FaultInjector faults_;
  FlashMemory flash_;
  DeviceIdentity identity_;
  DeviceOutput output_;
  BootLoader bootLoader_;
  NormalFirmware firmware_;
  DeviceMode mode_ = DeviceMode::Off;
  uint64_t powerSession_ = 0;        // a switch-off cancels what was under way
  uint32_t pageWritesAtEntry_ = 0;   // to tell whether ISP mode wrote to memory
  FramedLine link_;
  UsbPresence usb_;
};

}  // namespace isp::sim
