// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/device_factory.h"

#include <algorithm>

namespace isp::sim {

namespace {

// Device types whose boot loader greets with its ready word unasked (it is
// sent no start line). The types that come back as another USB port say it
// from their program, before they re-enumerate (usb_message_entry.h).
constexpr std::array<uint16_t, 1> kUnpromptedReadyTypes{116};

}  // namespace

std::string CheckDeviceOptions(const DeviceOptions& options) {
  const FamilyInfo& info = GetFamilyInfo(options.family);
  const std::size_t flashSize = std::size_t{info.imagePages} * kPageSize;
  // Data of exactly the package length passes even where that exceeds the flash. Other sizes count
  // as a raw image, which may be shorter than the flash or empty.
  if (options.program.size() != info.dataLength && options.program.size() > flashSize) {
    return "program of " + std::to_string(options.program.size()) + " bytes fits neither the " +
           std::string(info.name) + " flash (" + std::to_string(flashSize) +
           " bytes) nor its package data (" + std::to_string(info.dataLength) + " bytes)";
  }
  for (const std::vector<uint8_t>& known : options.knownPackages) {
    if (known.size() != info.dataLength) {
      return "known package of " + std::to_string(known.size()) + " bytes is no " +
             std::string(info.name) + " package";
    }
  }
  // The number 0 also belongs to the valid text "0.00", so that text is let through by comparison.
  if (ModuleVersionNumber(options.moduleVersion) == 0 && options.moduleVersion != "0.00") {
    return "module version \"" + options.moduleVersion + "\" is not of the form d.dd";
  }
  const auto rateOk = [](SerialSettings s) { return s.baud > 0; };
  if (!rateOk(options.bootLoaderSettings) || !rateOk(options.firmwareSettings)) {
    return "a listening rate of 0";
  }
  if (options.cardAddress > kHighestCardAddress) {
    return "card address " + std::to_string(options.cardAddress) + " is not 0 to 15";
  }
  if (options.serialNumber > kHighestSerialNumber) {
    return "serial number " + std::to_string(options.serialNumber) + " does not fit 3 bytes";
  }
  if (options.timing.challengeRepeatUs == 0) return "a challenge line repeated every 0 ms";
  return {};
}

std::unique_ptr<SimulatedDevice> MakeSimulatedDevice(const DeviceOptions& options) {
  if (!CheckDeviceOptions(options).empty()) return nullptr;
  // Works on a copy, so the caller's options stay as they were. The type list can switch the flag
  // on but does not clear one the caller set.
  DeviceOptions adjusted = options;
  if (std::find(kUnpromptedReadyTypes.begin(), kUnpromptedReadyTypes.end(), options.deviceType) !=
      kUnpromptedReadyTypes.end()) {
    adjusted.readyWordUnprompted = true;
  }
  return std::make_unique<SimulatedDevice>(std::move(adjusted));
}

std::unique_ptr<LineDevice> MakeDevice(const DeviceOptions& options) {
  return MakeSimulatedDevice(options);
}

const SimulatedDevice* Inspect(const LineDevice& device) {
  // The result points into `device` and must not outlive it.
  return dynamic_cast<const SimulatedDevice*>(&device);
}

}  // namespace isp::sim
