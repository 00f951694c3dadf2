// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_hid_bus.h"

#include <algorithm>

#include "sim/sim_hid_device.h"

namespace isp::sim {
namespace {

constexpr uint32_t kNoDevice = 19;  // what the system says for a device that is gone
constexpr uint32_t kIoError = 5;

class SimHidHandle : public HidDevice {
 public:
  SimHidHandle(SimHidBus& bus, HidDeviceInfo info, std::size_t outputLength)
      : bus_(bus), info_(std::move(info)), outputLength_(outputLength), openedUs_(bus.Clock().NowUs()) {}
  ~SimHidHandle() override { bus_.Close(info_, openedUs_); }
  SimHidHandle(const SimHidHandle&) = delete;
  SimHidHandle& operator=(const SimHidHandle&) = delete;
  const HidDeviceInfo& Info() const override { return info_; }
  std::size_t OutputReportLength() const override { return outputLength_; }
  HidWriteResult Write(std::span<const uint8_t> report) override { return bus_.Write(info_.id, report); }

 private:
  SimHidBus& bus_;
  HidDeviceInfo info_;
  std::size_t outputLength_;
  uint64_t openedUs_;
};

}  // namespace

SimHidBus::SimHidBus(SimClock& clock) : clock_(clock) { clock_.AddInputSource(this); }

SimHidBus::~SimHidBus() { clock_.RemoveInputSource(this); }

void SimHidBus::Plug(SimHidDevice& device) {
  if (Present(device)) return;
  HidDeviceInfo info = device.Describe();
  info.id = nextId_++;
  plugged_.push_back({&device, info});
  pending_.push_back({Event::Arrival, info, {}});
}

void SimHidBus::Pull(SimHidDevice& device) {
  auto it = std::find_if(plugged_.begin(), plugged_.end(),
                         [&device](const Plugged& p) { return p.device == &device; });
  if (it == plugged_.end()) return;
  // The removal queues behind reports already waiting, so the tool still receives those first.
  pending_.push_back({Event::Removal, it->info, {}});
  plugged_.erase(it);
}

bool SimHidBus::Present(const SimHidDevice& device) const {
  return std::any_of(plugged_.begin(), plugged_.end(),
                     [&device](const Plugged& p) { return p.device == &device; });
}

void SimHidBus::Input(SimHidDevice& device, std::vector<uint8_t> report) {
  auto it = std::find_if(plugged_.begin(), plugged_.end(),
                         [&device](const Plugged& p) { return p.device == &device; });
  if (it == plugged_.end()) return;
  lastReportUs_[it->info.id] = clock_.NowUs();
  pending_.push_back({Event::Report, it->info, std::move(report)});
}

void SimHidBus::Close(const HidDeviceInfo& device, uint64_t openedUs) {
  const auto plugged = [this, &device] {
    return std::any_of(plugged_.begin(), plugged_.end(),
                       [&device](const Plugged& p) { return p.info.id == device.id; });
  };
  // A device that left ended its reader's read then.
  if (readerReadUs_ == 0 || !plugged()) return;
  auto last = lastReportUs_.find(device.id);
  const uint64_t start = std::max(openedUs, last == lastReportUs_.end() ? 0 : last->second);
  const uint64_t now = clock_.NowUs();
  const uint64_t end = start + ((now - start) / readerReadUs_ + 1) * readerReadUs_;
  while (clock_.NowUs() < end && plugged()) {
    const std::optional<uint64_t> next = clock_.NextEventUs();
    clock_.AdvanceTo(next && *next < end ? *next : end);
  }
}

std::vector<HidDeviceInfo> SimHidBus::Enumerate() {
  std::vector<HidDeviceInfo> all;
  for (const Plugged& p : plugged_) all.push_back(p.info);
  return all;
}

std::unique_ptr<HidDevice> SimHidBus::Open(const HidDeviceInfo& device) {
  for (const Plugged& p : plugged_) {
    if (p.info.id == device.id) {
      return std::make_unique<SimHidHandle>(*this, p.info, p.device->OutputReportLength());
    }
  }
  return nullptr;
}

void SimHidBus::Dispatch(HidEvents& events) {
  clock_.NoteIdlePoll();
  bool changed = false;
  while (!pending_.empty()) {
    // The event is taken off the queue before the callbacks run, so they may cause new events,
    // which this same loop then delivers.
    Event event = std::move(pending_.front());
    pending_.pop_front();
    switch (event.kind) {
      case Event::Arrival:
        events.HidArrived(event.info);
        changed = true;
        break;
      case Event::Removal:
        events.HidRemoved(event.info);
        changed = true;
        break;
      case Event::Report:
        // Changes are announced once per group and before any input that follows: two arrivals and
        // a report give HidArrived twice, HidChanged, then HidInput.
        if (changed) {
          events.HidChanged();
          changed = false;
        }
        ++counters_.reportsRead;
        events.HidInput(event.info.id, event.report);
        break;
    }
  }
  if (changed) events.HidChanged();
}

HidWriteResult SimHidBus::Write(uint64_t id, std::span<const uint8_t> report) {
  // The write blocks for one interrupt interval; the device may vanish meanwhile.
  auto it = std::find_if(plugged_.begin(), plugged_.end(),
                         [id](const Plugged& p) { return p.info.id == id; });
  if (it == plugged_.end()) {
    ++counters_.writesFailed;
    return {false, kNoDevice, "No such device"};
  }
  // Advancing the clock can run events that plug or pull devices, which would invalidate `it`; the
  // pointer is kept and presence is checked again afterwards.
  SimHidDevice* device = it->device;
  clock_.AdvanceTo(clock_.NowUs() + kReportIntervalUs);
  if (pace_) pace_();
  if (!Present(*device) || device->PullOutNow()) {
    if (Present(*device)) Pull(*device);
    ++counters_.writesFailed;
    return {false, kNoDevice, "No such device"};
  }
  if (device->FailWriteNow()) {
    // Failed writes leave reportsWritten alone; the devices compare that count to decide which
    // write is to fail.
    ++counters_.writesFailed;
    return {false, kIoError, "Input/output error"};
  }
  ++counters_.reportsWritten;
  device->HearReport(std::vector<uint8_t>(report.begin(), report.end()));
  return {};
}

}  // namespace isp::sim
