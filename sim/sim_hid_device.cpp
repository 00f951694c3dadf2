// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_hid_device.h"

#include <algorithm>

#include "sim/boot_loader_commands.h"
#include "sim/device_factory.h"
#include "sim/sim_hid_bus.h"

namespace isp::sim {
namespace {

constexpr std::size_t kReportSize = 64;
constexpr std::size_t kReportData = 62;
constexpr uint8_t kLast = 0x80;
constexpr uint8_t kFrameLead = 0xE1;
constexpr std::size_t kShortInput = 32;
constexpr std::size_t kLongInput = 132;
// A framed message spans at most three reports, its length included.
constexpr std::size_t kLongestFramedMessage = 3 * kReportData - 2;
constexpr uint64_t kGoneAfterAnswerUs = 20'000;
const std::vector<uint8_t> kModuleResync = {0xE1, 0x00, 0x00, 0x00, 0x01, 0x00, 0xBA};
const std::string kReady = "ISP-Ready";
const std::string kModuleAnswer = "ISP";

bool StartsFrame(const std::vector<uint8_t>& m, std::size_t at) {
  return m.size() >= at + 3 && m[at] == 0 && m[at + 1] == 0 && m[at + 2] == 0;
}

}  // namespace

SimHidDevice::SimHidDevice(SimHidBus& bus, SimHidOptions options, const DeviceOptions& boot,
                           const DeviceOptions* processor)
    : bus_(bus), options_(std::move(options)), mode_(options_.start) {
  DeviceOptions inIsp = boot;
  inIsp.start = StartMode::BootLoader;
  device_ = MakeSimulatedDevice(inIsp);
  device_->Attach(*this);
  if (processor != nullptr) {
    // Its program runs until the module's resynchronisation starts its boot loader.
    DeviceOptions running = *processor;
    running.start = StartMode::BootLoader;
    processor_ = MakeSimulatedDevice(running);
    processor_->Attach(*this);
    processor_->PowerCycle(StartMode::NormalFirmware);
  }
  bus_.Plug(*this);
}

SimHidDevice::~SimHidDevice() {
  // Dropping this pointer first turns every action still waiting in the clock into a no-op; they
  // hold `this` and would otherwise use a destroyed object.
  alive_.reset();
  bus_.Pull(*this);
}

HidDeviceInfo SimHidDevice::Describe() const {
  HidDeviceInfo info;
  info.vendorId = options_.vendorId;
  info.productId = options_.productId;
  info.product = options_.product;
  info.serial = options_.serial;
  info.manufacturer = options_.manufacturer;
  info.path = "/dev/hidraw-sim-" + options_.serial;
  return info;
}

uint64_t SimHidDevice::NowUs() { return bus_.Clock().NowUs(); }

void SimHidDevice::CallAt(uint64_t timeUs, std::function<void()> action) {
  std::weak_ptr<bool> alive = alive_;
  bus_.Clock().Schedule(timeUs, [alive, action = std::move(action)] {
    if (alive.lock()) action();
  });
}

void SimHidDevice::Unplug() { bus_.Pull(*this); }

bool SimHidDevice::PullOutNow() {
  // The count plus one is the number of the write in progress. With pullOutAtReport at 3, two
  // writes succeed and the third finds the device gone, as does any later one. The count belongs
  // to the bus, so writes to its other devices count too.
  return options_.pullOutAtReport && bus_.Counters().reportsWritten + 1 >= *options_.pullOutAtReport;
}

bool SimHidDevice::FailWriteNow() {
  if (!options_.failWriteAtReport || bus_.Counters().reportsWritten + 1 != *options_.failWriteAtReport) {
    return false;
  }
  // A failed write does not raise the count, so without this reset each retry would fail as well;
  // this way it fails exactly once.
  options_.failWriteAtReport.reset();
  return true;
}

void SimHidDevice::HearReport(std::vector<uint8_t> report) {
  ++reportsHeard_;
  if (report.empty()) return;
  if (!options_.framed) {
    // One command per report, zeros after it.
    std::vector<uint8_t> padded(report.begin() + 1, report.end());
    if (mode_ == HidMode::BootLoader) {
      const bool restart = !padded.empty() && padded[0] == kRestart;
      device_->OnPaddedCommand(padded);
      if (restart) Restart();
    }
    return;
  }
  if (report.size() != kReportSize || report[0] != 1) return;
  // The low seven bits number the report within its message and the top bit marks the last one.
  // Number 0 starts afresh; any other must match the whole 62-byte pieces gathered so far, so
  // after 124 bytes only number 2 fits. A report out of turn is ignored.
  const std::size_t sequence = report[1] & 0x7F;
  if (sequence == 0) incoming_.clear();
  if (sequence != incoming_.size() / kReportData) return;
  incoming_.insert(incoming_.end(), report.begin() + 2, report.end());
  if ((report[1] & kLast) == 0) return;
  std::vector<uint8_t> all = std::move(incoming_);
  incoming_.clear();
  if (all[0] == 0xFF && all[1] == 0xFF) return;  // the module is told to restart
  // The length is big-endian and is capped at the bytes that arrived, so a single report claiming
  // 200 yields 60 and the copy stays within the buffer.
  const std::size_t length = std::min<std::size_t>(256u * all[0] + all[1], all.size() - 2);
  OnMessage(std::vector<uint8_t>(all.begin() + 2, all.begin() + 2 + static_cast<std::ptrdiff_t>(length)));
}

void SimHidDevice::OnMessage(const std::vector<uint8_t>& message) {
  if (mode_ == HidMode::Program) {
    if (!options_.ispRequest.empty() && message == options_.ispRequest) {
      SendMessage(std::vector<uint8_t>(kReady.begin(), kReady.end()));
      Reenumerate(HidMode::BootLoader, kGoneAfterAnswerUs);
    }
    return;
  }
  SimulatedDevice& frames = processor_ ? *processor_ : *device_;
  const bool framesBehind = processor_ != nullptr || options_.behindModule;
  if (message == kModuleResync) {
    if (framesBehind && frames.Mode() != DeviceMode::BootLoader) frames.PowerCycle(StartMode::BootLoader);
    return;
  }
  if (message.empty()) {
    if (options_.module) SendMessage(std::vector<uint8_t>(kModuleAnswer.begin(), kModuleAnswer.end()));
    return;
  }
  const std::size_t at = !message.empty() && message[0] == kFrameLead ? 1 : 0;
  bool restart = false;
  if (StartsFrame(message, at)) {
    // The ISP command frame, unscrambled: n is its fourth byte.
    restart = message.size() > at + 4 && message[at + 3] == 1 && message[at + 4] == kRestart;
    for (std::size_t i = at; i < message.size(); ++i) frames.OnByte(message[i]);
    // A processor behind the module restarts without the USB device leaving.
    if (framesBehind) return;
  } else if (RelayToProgram(message)) {
    return;
  } else if (options_.behindModule) {
    // Bare commands are the module's: it takes only its restart.
    if (message.size() == 1 && message[0] == kRestart) {
      SendMessage({kAck});
      Reenumerate(options_.afterRestart, options_.resetGoneUs);
    }
    return;
  } else {
    restart = message.size() == 1 && message[0] == kRestart;
    device_->OnWholeCommand(message);
  }
  if (restart) Restart();
}

// Returns true when the message has been used up, even if it was only swallowed as a missed key.
// Outside the normal firmware only the start line is relayed; everything else is left to the
// caller.
bool SimHidDevice::RelayToProgram(const std::vector<uint8_t>& message) {
  if (!options_.programBehind) return false;
  const bool startLine = std::equal(message.begin(), message.end(), kStartLine.begin(), kStartLine.end());
  if (device_->Mode() != DeviceMode::NormalFirmware && !startLine) return false;
  if (device_->Mode() == DeviceMode::NormalFirmware && options_.keysMissed > 0) {
    --options_.keysMissed;
    return true;
  }
  for (uint8_t b : message) device_->OnByte(b);
  return true;
}

void SimHidDevice::Restart() {
  const bool wrote = device_->Counters().pageWrites > pageWritesAtStart_;
  if (!wrote || options_.finishWord.empty()) {
    Reenumerate(options_.afterRestart, options_.resetGoneUs);
    return;
  }
  // The processor takes its new program; the module says so, then re-enumerates.
  CallAt(NowUs() + options_.finishUs, [this] {
    SendMessage(std::vector<uint8_t>(options_.finishWord.begin(), options_.finishWord.end()));
    Reenumerate(options_.afterRestart, options_.resetGoneUs);
  });
}

void SimHidDevice::Send(std::span<const uint8_t> bytes) {
  if (mode_ != HidMode::BootLoader || !bus_.Present(*this)) return;
  // What the boot loader says in one go (the blank check's thousands of
  // progress dots) leaves in messages the host can take whole.
  const std::size_t most = options_.framed ? kLongestFramedMessage : kLongInput;
  for (std::size_t at = 0; at < bytes.size(); at += most) {
    const std::span<const uint8_t> part = bytes.subspan(at, std::min(most, bytes.size() - at));
    SendMessage(std::vector<uint8_t>(part.begin(), part.end()));
  }
}

void SimHidDevice::SendMessage(const std::vector<uint8_t>& message) {
  std::vector<std::vector<uint8_t>> reports;
  if (options_.framed) {
    std::vector<uint8_t> all = {static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size())};
    all.insert(all.end(), message.begin(), message.end());
    // The two length bytes count as data: a message of 184 bytes makes 186, which fill three
    // reports whose second bytes are 0x00, 0x01 and 0x82.
    for (std::size_t s = 0; s * kReportData < all.size(); ++s) {
      std::vector<uint8_t> report(kReportSize, 0);
      report[0] = 1;
      const bool last = (s + 1) * kReportData >= all.size();
      report[1] = static_cast<uint8_t>(s | (last ? kLast : 0));
      const std::size_t n = std::min(kReportData, all.size() - s * kReportData);
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(s * kReportData), n, report.begin() + 2);
      reports.push_back(std::move(report));
    }
  } else {
    // Up to 32 bytes go in report 1, more in report 2, both filled up with zeros; anything beyond
    // 132 bytes is cut off.
    const bool longReport = message.size() > kShortInput;
    std::vector<uint8_t> report(1 + (longReport ? kLongInput : kShortInput), 0);
    report[0] = longReport ? 2 : 1;
    std::copy_n(message.begin(), std::min(message.size(), report.size() - 1), report.begin() + 1);
    reports.push_back(std::move(report));
  }
  // One report per interrupt interval, after those still on their way.
  uint64_t when = std::max(NowUs() + SimHidBus::kReportIntervalUs, nextInputUs_);
  for (auto& report : reports) {
    CallAt(when, [this, report = std::move(report)]() mutable { bus_.Input(*this, std::move(report)); });
    when += SimHidBus::kReportIntervalUs;
  }
  // This is the first free slot: three reports queued at 5000 us on an idle line leave at 6000,
  // 7000 and 8000, and the next may leave at 9000.
  nextInputUs_ = when;
}

void SimHidDevice::Reenumerate(HidMode into, uint64_t goneUs) {
  ++reenumerations_;
  // Counted from when its last report on the way reaches the host; at the
  // same time the report goes first (it was scheduled first).
  const uint64_t lastAnswerUs = nextInputUs_ > NowUs() ? nextInputUs_ - SimHidBus::kReportIntervalUs : NowUs();
  CallAt(std::max(lastAnswerUs, NowUs()) + goneUs, [this, into] {
    bus_.Pull(*this);
    mode_ = into;
    incoming_.clear();
    if (into == HidMode::BootLoader) {
      device_->PowerCycle(options_.programBehind ? StartMode::NormalFirmware : StartMode::BootLoader);
      pageWritesAtStart_ = device_->Counters().pageWrites;
    }
    if (!options_.comesBack) return;
    CallAt(NowUs() + options_.reenumerationUs, [this] { bus_.Plug(*this); });
  });
}

}  // namespace isp::sim
