// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device's side of the line: what it says, when, at which rate, and the
// faults its answers suffer on the way. Answers keep their order whatever
// their delays.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "sim/device_counters.h"
#include "sim/device_faults.h"
#include "sim/device_line.h"

namespace isp::sim {

class DeviceOutput {
 public:
  DeviceOutput(FaultInjector& faults, DeviceCounters& counters, uint32_t turnaroundUs)
      : faults_(faults), counters_(counters), turnaroundUs_(turnaroundUs) {}
  ~DeviceOutput();
  DeviceOutput(const DeviceOutput&) = delete;
  DeviceOutput& operator=(const DeviceOutput&) = delete;

  void Attach(DeviceLine& line);
  bool Attached() const { return line_ != nullptr; }

  uint64_t NowUs();
  SerialSettings Settings() const { return settings_; }

  // Sends `bytes` `delayUs` after now (plus the turnaround and any slow-answer
  // fault), after everything sent before.
  void Send(std::span<const uint8_t> bytes, uint64_t delayUs = 0);
  // The acknowledgement "+", unless a fault loses it.
  void SendAck(uint64_t delayUs = 0);

  // Listens at other settings now, or once everything queued has left.
  void Listen(SerialSettings settings);
  void ListenAfterOutput(SerialSettings settings);

  // Runs `action` `delayUs` from now, after everything queued has left when
  // `afterOutput` is set. Nothing runs once this output is gone.
  void After(uint64_t delayUs, std::function<void()> action, bool afterOutput = false);

  // From now on nothing leaves the device.
  void FallSilent() { silent_ = true; }
  bool Silent() const { return silent_; }
  void Speak() {
    silent_ = false;
    flooding_ = false;
  }
  // From now on the device answers nothing but sends `noise` without end, one
  // byte after the other at the listening rate, until it is unplugged or
  // speaks again (switched off and on).
  void Flood(std::function<uint8_t()> noise);
  bool Flooding() const { return flooding_; }

  void Unplug();
  bool Unplugged() const { return unplugged_; }

 private:
  uint64_t ByteTimeUs() const;
  void FloodChunk();

  FaultInjector& faults_;
  DeviceCounters& counters_;
  uint32_t turnaroundUs_;
  DeviceLine* line_ = nullptr;
  SerialSettings settings_{};
  uint64_t nextFreeUs_ = 0;  // when the bytes queued so far have left
  bool silent_ = false;
  bool unplugged_ = false;
  bool flooding_ = false;
  std::function<uint8_t()> noise_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace isp::sim
