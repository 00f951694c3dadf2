// SPDX-License-Identifier: GPL-2.0-or-later
#include "hid/hid_link.h"

#include <cstdio>

#include "hid/hid_names.h"

namespace isp {

HidLink::HidLink(HidBus& bus, Link& link, CycleState& state, const SharedValues& values,
                 const PackageSet& packages, StatusSink& status, Controls& controls)
    : bus_(bus), link_(link), state_(state), values_(values), packages_(packages),
      status_(status), controls_(controls) {
  // Both callbacks capture this object, so the destructor has to clear them before the link can
  // call into a dead HidLink.
  link_.SetHidSender([this](std::span<const uint8_t> command) { Transmit(command); });
  link_.SetHidPump([this] { Pump(); });
}

HidLink::~HidLink() {
  link_.SetHidSender({});
  link_.SetHidPump({});
}

bool HidLink::ForUsbType() const { return TraitsFor(state_.DeviceType).IsHid(); }

void HidLink::Pump() {
  bus_.Dispatch(*this);
  // The pick is taken even when the type is not USB, so it is dropped rather than kept for later.
  if (const std::optional<std::size_t> pick = controls_.TakeHidChoice()) {
    if (ForUsbType()) Select(*pick);
  }
}

void HidLink::RebuildList() {
  if (!ForUsbType()) return;
  listed_.clear();
  const std::vector<uint16_t> products = WantedProducts(state_.DeviceType, packages_);
  for (const HidDeviceInfo& device : bus_.Enumerate()) {
    if (IsWanted(device, values_.hidVendorId, products)) listed_.push_back(device);
  }
  std::vector<std::string> lines;
  for (const HidDeviceInfo& device : listed_) lines.push_back(DeviceName(device));
  controls_.SetHidListLines(lines);
  if (listed_.size() == 1) {
    controls_.SetPortPanel(" " + listed_[0].product + "  " + listed_[0].serial);
  } else {
    controls_.SetPortPanel(" ");
  }
}

bool HidLink::Select(std::size_t index) {
  if (index >= listed_.size()) return false;
  // The old device goes first: if the new one fails to open, none is in use.
  Detach();
  return Attach(listed_[index]);
}

bool HidLink::Attach(const HidDeviceInfo& device) {
  current_ = bus_.Open(device);
  // Reports half collected from the previous device must not be joined to those of this one.
  reassembly_.Reset();
  if (!current_) return false;
  currentName_ = DeviceName(device);
  return true;
}

// The name stays, because HidArrived compares it with the arriving device after the old one is
// gone.
void HidLink::Detach() {
  current_.reset();
  reassembly_.Reset();
}

void HidLink::Transmit(std::span<const uint8_t> command) {
  if (!current_) return;
  const DeviceTypeRow& row = link_.Row();
  if (row.framing == Framing::HidPlain) {
    Write(PlainReport(command, current_->OutputReportLength()));
    return;
  }
  const std::vector<uint8_t> payload = FramedPayload(command, framing, row.Has(kHidFrameLead));
  // FramedReports clears restartMarker while building the list, so the marker is used up even if a
  // write then fails.
  for (const FramedReport& report : FramedReports(payload, restartMarker)) {
    if (!current_) return;  // removed on the way
    Write(report);
  }
}

void HidLink::Write(std::span<const uint8_t> report) {
  const HidWriteResult result = current_->Write(report);
  if (result.ok) return;
  // The missing answer makes the command's sender try again.
  std::array<char, 32> code{};
  std::snprintf(code.data(), code.size(), "%x", result.code);
  status_.Add("WRITE ERROR: " + result.text + " (" + code.data() + ")");
}

void HidLink::HidArrived(const HidDeviceInfo& device) {
  // Matching goes by name, not by bus id, and the name includes vendor, product and strings.
  if (!ForUsbType() || !awaitingArrival || DeviceName(device) != currentName_) return;
  Detach();
  // A device that cannot be opened leaves the wait on for the next arrival.
  awaitingArrival = !Attach(device);
}

void HidLink::AwaitReturn() {
  awaitingArrival = true;
  for (const HidDeviceInfo& device : listed_) {
    if (DeviceName(device) != currentName_) continue;
    Detach();
    awaitingArrival = !Attach(device);
    return;
  }
}

void HidLink::HidRemoved(const HidDeviceInfo& device) {
  if (!ForUsbType()) return;
  const bool inUse = current_ && current_->Info().id == device.id;
  if (inUse || (!current_ && !currentName_.empty() && DeviceName(device) == currentName_)) ++removals_;
  if (!inUse) return;
  Detach();
  state_.StopRequest = true;
  state_.UserStop = true;
}

void HidLink::HidChanged() { RebuildList(); }

void HidLink::HidInput(uint64_t deviceId, std::span<const uint8_t> report) {
  // Input from a device other than the current one is dropped before it can disturb the
  // reassembly.
  if (!ForUsbType() || !current_ || current_->Info().id != deviceId) return;
  std::optional<HidMessage> message = link_.Row().framing == Framing::HidPlain
                                          ? PlainInput(report)
                                          : reassembly_.Feed(report);
  if (message) {
    link_.DeliverHidInput(message->bytes, static_cast<int32_t>(message->bytes.size()));
  }
}

}  // namespace isp
