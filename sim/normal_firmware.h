#pragma once
// A device running its program: it hands over to its boot loader when it
// hears its entry key after the wake-up burst, and restores its default
// settings through the line exchange that follows an update.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "common/shared_values.h"
#include "sim/device_counters.h"
#include "sim/device_options.h"
#include "sim/device_output.h"

namespace isp::sim {

// The entry mode a device type answers when the options do not say.
EntryMode UsualEntryMode(uint16_t deviceType);

class NormalFirmware {
 public:
  struct Context {
    const DeviceOptions& options;
    const SharedValues& values;
    DeviceOutput& output;
    DeviceCounters& counters;
  };
  // `enterBootLoader(promptDelayUs)` hands the line to the boot loader, which
  // prompts "?" after that delay at the output's settings.
  NormalFirmware(Context context, std::function<void(uint64_t)> enterBootLoader);

  void Start();
  void Stop() { active_ = false; }
  EntryMode Mode() const { return mode_; }
  void OnByte(uint8_t byte);

  // A secure-message entry has its own reader; it sees every byte too.
  void SetSecureListener(std::function<void(uint8_t)> listener) { secure_ = std::move(listener); }

 private:
  void WatchForEntry(uint8_t byte);
  void WatchForLine(uint8_t byte);
  void Send(const std::string& text);

  Context context_;
  std::function<void(uint64_t)> enterBootLoader_;
  std::function<void(uint8_t)> secure_;
  EntryMode mode_;
  bool active_ = false;
  std::deque<uint8_t> recent_;
  std::string line_;
  bool requestAnswered_ = false;
};

}  // namespace isp::sim
