// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/bus_expander.h"

#include "sim/boot_loader_commands.h"
#include "sim/bus_frame.h"
#include "sim/device_factory.h"

namespace isp::sim {
namespace {

constexpr uint8_t kProbeNormal = 253;
constexpr uint8_t kProbeIsp = 254;
constexpr std::size_t kProbeSize = 5;
constexpr uint8_t kEnterIsp = 0xA4;
constexpr uint8_t kReadBlock = 'W';
// Every reply message starts with a status byte the tool does not keep.
constexpr uint8_t kReplyStatus = 0x00;

bool Single(std::span<const uint8_t> message, uint8_t command) {
  return message.size() == 1 && message[0] == command;
}

}  // namespace

// What the device model sees of the bus: its answers become reply frames;
// time comes from the bus line. Unplugged, the expander drops off the bus.
class BusExpander::Port : public DeviceLine {
 public:
  explicit Port(BusExpander& owner) : owner_(owner) {}
  void AttachBus(DeviceLine& line) { line_ = &line; }
  uint64_t NowUs() override { return line_ ? line_->NowUs() : 0; }
  void Listen(SerialSettings) override {}  // the bus runs at one rate
  void Send(std::span<const uint8_t> bytes) override {
    if (gone_) return;
    std::vector<uint8_t> message{kReplyStatus};
    message.insert(message.end(), bytes.begin(), bytes.end());
    owner_.Answer(std::move(message));
  }
  void CallAt(uint64_t timeUs, std::function<void()> action) override {
    // Without a bus line the action is dropped, not kept for later.
    if (line_) line_->CallAt(timeUs, std::move(action));
  }
  // Nothing resets the flag, so an unplugged expander stays off the bus for the life of the
  // object.
  void Unplug() override { gone_ = true; }
  bool Gone() const { return gone_; }

 private:
  BusExpander& owner_;
  DeviceLine* line_ = nullptr;
  bool gone_ = false;
};

BusExpander::BusExpander(BusExpanderOptions options, Emit emit)
    : options_(std::move(options)), emit_(std::move(emit)), port_(std::make_unique<Port>(*this)) {
  // The caller's start mode and greeting are replaced: an expander begins in its program and gets
  // to ISP mode by the entry command.
  options_.device.start = StartMode::NormalFirmware;
  options_.device.greeting = EntryStyle::Quiet;
  device_ = MakeSimulatedDevice(options_.device);
}

BusExpander::~BusExpander() = default;

void BusExpander::Attach(DeviceLine& busLine) {
  port_->AttachBus(busLine);
  if (device_) device_->Attach(*port_);
}

bool BusExpander::InIspMode() const { return device_ && device_->Mode() == DeviceMode::BootLoader; }

void BusExpander::Answer(std::vector<uint8_t> message) {
  // The check covers the answers made in this class too, so probes and identify fall silent
  // together with the device.
  if (port_->Gone() || device_->Silent()) return;
  emit_(options_.address, std::move(message));
}

void BusExpander::EnterIsp() {
  // A repeated entry command must not power-cycle a boot loader that is already running.
  if (!InIspMode()) device_->PowerCycle(StartMode::BootLoader);
}

void BusExpander::AnswerIdentify() {
  ++identifications_;
  const DeviceOptions& d = options_.device;
  // A reported type of 0 means none was set, and the device's own type is sent.
  const uint16_t type = d.reportedType != 0 ? d.reportedType : d.deviceType;
  std::vector<uint8_t> answer{kReplyStatus, 'V'};
  answer.insert(answer.end(), d.moduleVersion.begin(), d.moduleVersion.end());
  answer.push_back(static_cast<uint8_t>(type >> 8));
  answer.push_back(static_cast<uint8_t>(type));
  answer.push_back(options_.dataA);
  answer.push_back(options_.dataB);
  // The complements let the receiver check the two data bytes: 5A C3 is followed by A5 3C.
  answer.push_back(static_cast<uint8_t>(~options_.dataA));
  answer.push_back(static_cast<uint8_t>(~options_.dataB));
  Answer(std::move(answer));
}

void BusExpander::OnFrame(uint16_t address, std::span<const uint8_t> message) {
  if (!device_ || port_->Gone() || message.empty()) return;
  const bool mine = address == options_.address;
  const bool everyone = address == kBusBroadcast;
  const uint8_t command = message[0];
  if ((command == kProbeNormal || command == kProbeIsp) && message.size() == kProbeSize) {
    // Probes go to everyone; the mask and prefix pick who answers.
    const auto mask = static_cast<uint16_t>(message[1] << 8 | message[2]);
    // Mask 0x0300 with prefix 0x0100 picks addresses 256 to 511 out of 0 to 1023. A prefix bit
    // outside the mask matches nobody.
    const auto prefix = static_cast<uint16_t>(message[3] << 8 | message[4]);
    const bool modeFits = (command == kProbeIsp) == InIspMode();
    if (modeFits && (options_.address & mask) == prefix) {
      ++probesAnswered_;
      Answer({kReplyStatus});
    }
    return;
  }
  if (!mine && !everyone) return;
  if (Single(message, kEnterIsp)) {
    if (mine || !options_.lateEntry) EnterIsp();
    return;
  }
  if (everyone) {
    // A restart to everyone sends every boot loader back to its program.
    if (Single(message, kRestart) && InIspMode()) device_->PowerCycle(StartMode::NormalFirmware);
    // Other broadcasts end here, so identify and the device's commands need the expander's own
    // address. A restart sent to that address goes on to the device.
    return;
  }
  if (!InIspMode()) return;
  if (Single(message, kIdentify)) {
    AnswerIdentify();
    return;
  }
  if (Single(message, kReadBlock) && options_.identityUnreadable) return;
  device_->HearCommand(message);
}

}  // namespace isp::sim
