// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB bus of simulated HID devices under virtual time: devices are
// plugged in and pulled out (each appearance a new object), the tool's output
// reports reach a device one interrupt interval after the write, and the
// device's input reports wait here until the tool's pump takes them. Closing
// an opened device takes as long as on Linux, where its reader thread ends
// its read in progress first.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "host/hid_bus.h"
#include "sim/sim_clock.h"

namespace isp::sim {

class SimHidDevice;

struct SimHidBusCounters {
  uint64_t reportsWritten = 0;
  uint64_t writesFailed = 0;
  uint64_t reportsRead = 0;
};

class SimHidBus : public HidBus, public SimInputSource {
 public:
  // Full-speed USB: one report per millisecond in each direction.
  static constexpr uint64_t kReportIntervalUs = 1000;
  // The reader of an opened device reads 50 ms at a time (hidapi's reader
  // thread on Linux), starting again at every report; a close waits for the
  // read in progress to end, or for the device to leave, whichever is first.
  static constexpr uint64_t kReaderReadUs = 50'000;

  explicit SimHidBus(SimClock& clock);
  ~SimHidBus() override;

  // The device appears (with a new id) or is gone.
  void Plug(SimHidDevice& device);
  void Pull(SimHidDevice& device);
  bool Present(const SimHidDevice& device) const;
  // An input report of the device, report ID first.
  void Input(SimHidDevice& device, std::vector<uint8_t> report);

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const HidDeviceInfo& device) override;
  void Dispatch(HidEvents& events) override;
  bool HasInput() const override { return !pending_.empty(); }

  HidWriteResult Write(uint64_t id, std::span<const uint8_t> report);
  // An opened device (opened at `openedUs`) is closed: virtual time passes
  // until its reader's read in progress has ended.
  void Close(const HidDeviceInfo& device, uint64_t openedUs);
  // How long a read of the reader lasts (0: a close takes no time).
  void SetReaderReadUs(uint64_t us) { readerReadUs_ = us; }
  // Runs after every write's interval has passed in virtual time (a benchmark
  // spends it in real time there).
  void SetPacing(std::function<void()> pace) { pace_ = std::move(pace); }
  const SimHidBusCounters& Counters() const { return counters_; }
  SimClock& Clock() { return clock_; }

 private:
  struct Plugged {
    SimHidDevice* device;
    HidDeviceInfo info;
  };
  struct Event {
    enum Kind { Arrival, Removal, Report } kind;
    HidDeviceInfo info;
    std::vector<uint8_t> report;
  };

  SimClock& clock_;
  std::vector<Plugged> plugged_;
  std::deque<Event> pending_;
  // When each appearance last gave the host an input report.
  std::map<uint64_t, uint64_t> lastReportUs_;
  uint64_t readerReadUs_ = kReaderReadUs;
  uint64_t nextId_ = 1;
  SimHidBusCounters counters_;
  std::function<void()> pace_;
};

}  // namespace isp::sim
