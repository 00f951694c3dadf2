#pragma once
// One simulated device on a serial line: its flash, its boot loader and its
// running program, with the faults it was given. Tests read its memory and
// counters afterwards.

#include <cstdint>
#include <memory>

#include "sim/boot_loader.h"
#include "sim/device_counters.h"
#include "sim/device_faults.h"
#include "sim/device_identity.h"
#include "sim/device_line.h"
#include "sim/device_options.h"
#include "sim/device_output.h"
#include "sim/flash_memory.h"
#include "sim/normal_firmware.h"

namespace isp::sim {

class SecureEntry;

enum class DeviceMode : uint8_t { Off, BootLoader, NormalFirmware, Unplugged };

class SimulatedDevice : public LineDevice {
 public:
  // The options must have passed CheckDeviceOptions (device_factory.h).
  explicit SimulatedDevice(DeviceOptions options);
  ~SimulatedDevice() override;

  void Attach(DeviceLine& line) override;
  void OnByte(uint8_t byte) override;

  // The operator switches the device off and on again.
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

 private:
  void RunProgram();
  void RunBootLoader(EntryStyle style, uint64_t promptDelayUs);

  DeviceOptions options_;
  const SharedValues& values_;
  DeviceCounters counters_;
  FaultInjector faults_;
  FlashMemory flash_;
  DeviceIdentity identity_;
  DeviceOutput output_;
  BootLoader bootLoader_;
  NormalFirmware firmware_;
  std::unique_ptr<SecureEntry> secure_;
  DeviceMode mode_ = DeviceMode::Off;
};

}  // namespace isp::sim
