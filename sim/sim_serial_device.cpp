// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_serial_device.h"

namespace isp::sim {

SimSerialDevice::SimSerialDevice(SimClock& clock, LineDevice& device, SimWireOptions options)
    : clock_(clock), wire_(clock, device, *this, std::move(options)) {
  clock_.AddInputSource(this);
}

SimSerialDevice::~SimSerialDevice() { clock_.RemoveInputSource(this); }

bool SimSerialDevice::Open(const std::string& name, SerialSettings settings) {
  Close();
  if (name != wire_.PortName() || !wire_.PluggedIn() || settings.baud == 0) return false;
  open_ = true;
  gone_ = false;
  settings_ = settings;
  received_.clear();
  return true;
}

void SimSerialDevice::Close() {
  if (!open_) return;
  // Called directly because SetDtr and SetRts ignore a gone port; both lines must be off again
  // before the next Open, even after an unplug.
  SetModemLines(false, false);
  open_ = false;
  gone_ = false;
  received_.clear();
}

std::size_t SimSerialDevice::Read(std::span<uint8_t> out) {
  std::size_t count = 0;
  if (open_ && !gone_) {
    while (count < out.size() && !received_.empty()) {
      out[count++] = received_.front();
      received_.pop_front();
    }
  }
  if (count == 0) clock_.NoteIdlePoll();
  return count;
}

bool SimSerialDevice::Write(std::span<const uint8_t> bytes) {
  if (!open_ || gone_) return false;
  wire_.SendFromTool(bytes, settings_);
  return true;
}

void SimSerialDevice::SetDtr(bool on) {
  if (open_ && !gone_) SetModemLines(on, rts_);
}

void SimSerialDevice::SetRts(bool on) {
  if (open_ && !gone_) SetModemLines(dtr_, on);
}

std::vector<std::string> SimSerialDevice::ListPorts() {
  if (!wire_.PluggedIn()) return {};
  return {wire_.PortName()};
}

ByteFate SimSerialDevice::Arrive(uint8_t byte, SerialSettings settings) {
  if (!open_ || gone_) return ByteFate::PortClosed;
  // Checked before the queue limit, so a byte at another rate is NotHeard even when the queue is
  // full.
  if (settings != settings_) return ByteFate::NotHeard;
  if (received_.size() >= kReceiveQueueBytes) return ByteFate::Overflow;
  received_.push_back(byte);
  return ByteFate::Delivered;
}

void SimSerialDevice::LineUnplugged() {
  if (open_) gone_ = true;
  received_.clear();
}

void SimSerialDevice::SetModemLines(bool dtr, bool rts) {
  if (dtr == dtr_ && rts == rts_) return;
  dtr_ = dtr;
  rts_ = rts;
  wire_.ModemLinesChanged(dtr, rts);
}

}  // namespace isp::sim
