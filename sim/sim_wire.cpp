// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_wire.h"

#include <algorithm>

namespace isp::sim {

SimWire::SimWire(SimClock& clock, LineDevice& device, WireToolEnd& toolEnd, SimWireOptions options)
    : clock_(clock), device_(device), toolEnd_(toolEnd), options_(std::move(options)) {
  // Attaching can already switch the device on (SimulatedDevice power-cycles in its Attach), so
  // the wire's members must be ready to take its calls here.
  device_.Attach(*this);
}

SimWire::~SimWire() { *alive_ = false; }

uint64_t SimWire::NowUs() { return clock_.NowUs(); }

void SimWire::Listen(SerialSettings settings) { deviceSettings_ = settings; }

void SimWire::Send(std::span<const uint8_t> bytes) {
  if (!pluggedIn_ || bytes.empty()) return;
  const uint64_t readyUs = toTool_.ReplyReadyUs(clock_.NowUs(), options_.turnaroundUs);
  // The bytes share one ready time; the pacer lines them up behind one another.
  for (const uint8_t byte : bytes) Launch(WireDirection::ToTool, byte, deviceSettings_, readyUs);
}

void SimWire::CallAt(uint64_t timeUs, std::function<void()> action) {
  ScheduleGuarded(timeUs, std::move(action));
}

void SimWire::Unplug() {
  // A second unplug stops here, so the tool's end is told once per loss of the line.
  if (!pluggedIn_) return;
  pluggedIn_ = false;
  toolEnd_.LineUnplugged();
}

void SimWire::Reappear() {
  if (!nameAfterReenumeration_.empty()) options_.portName = nameAfterReenumeration_;
  pluggedIn_ = true;
}

void SimWire::SendFromTool(std::span<const uint8_t> bytes, SerialSettings settings) {
  for (const uint8_t byte : bytes) Launch(WireDirection::ToDevice, byte, settings, clock_.NowUs());
}

void SimWire::ModemLinesChanged(bool dtr, bool rts) {
  if (pluggedIn_) device_.OnModemLines(dtr, rts);
}

void SimWire::UnplugAt(uint64_t timeUs) {
  ScheduleGuarded(timeUs, [this] { Unplug(); });
}

void SimWire::ReplugAt(uint64_t timeUs) {
  ScheduleGuarded(timeUs, [this] { Reappear(); });
}

uint64_t SimWire::LostBytes(WireDirection direction) const {
  return static_cast<uint64_t>(std::count_if(trace_.begin(), trace_.end(), [&](const WireTraceEntry& entry) {
    return entry.direction == direction && entry.fate != ByteFate::Delivered;
  }));
}

uint64_t SimWire::LastArrivalUs() const {
  return std::max(toDevice_.BusyUntilUs(), toTool_.BusyUntilUs());
}

void SimWire::Launch(WireDirection direction, uint8_t byte, SerialSettings settings, uint64_t readyUs) {
  const bool toDevice = direction == WireDirection::ToDevice;
  WirePacer& pacer = toDevice ? toDevice_ : toTool_;
  // The index counts each launched byte, whatever its fate, and the fault decision is keyed on it.
  InFlight flight{direction, toDevice ? sentToDevice_++ : sentToTool_++, byte, settings, 0, 0, {}};
  flight.fault = faults_.Decide(direction, flight.index);
  // Read before Queue, which books the line for this byte as well.
  flight.startUs = std::max(readyUs, pacer.BusyUntilUs());
  flight.endUs = pacer.Queue(readyUs, settings);
  ScheduleGuarded(flight.endUs, [this, flight] { Arrive(flight); });
}

void SimWire::Arrive(const InFlight& flight) {
  WireTraceEntry entry{flight.direction, flight.index, flight.byte,
                       static_cast<uint8_t>(flight.byte ^ flight.fault.xorMask),
                       flight.settings, flight.startUs, flight.endUs, ByteFate::Delivered};
  const bool corrupted = flight.fault.xorMask != 0;
  const bool toDevice = flight.direction == WireDirection::ToDevice;
  // The state at arrival counts, not that at launch: a byte already on its way is lost if the line
  // is out when its last bit lands, or if the device has changed its rate by then.
  if (!pluggedIn_) {
    entry.fate = ByteFate::Unplugged;
  } else if (flight.fault.drop) {
    entry.fate = ByteFate::Dropped;
  } else if (toDevice) {
    entry.fate = deviceSettings_ == flight.settings ? ByteFate::Delivered : ByteFate::NotHeard;
  } else {
    entry.fate = toolEnd_.Arrive(entry.received, flight.settings);
  }
  // A changed byte that met a closed port or a full queue keeps that fate; Corrupted stands only
  // for bytes that got through.
  if (entry.fate == ByteFate::Delivered && corrupted) entry.fate = ByteFate::Corrupted;
  // Recorded before the device hears it, so the trace already holds this byte when the device
  // reacts.
  trace_.push_back(entry);
  const bool heard = entry.fate == ByteFate::Delivered || entry.fate == ByteFate::Corrupted;
  if (toDevice && heard) device_.OnByte(entry.received);
}

void SimWire::ScheduleGuarded(uint64_t timeUs, std::function<void()> action) {
  // The event holds only a weak reference: once the wire is destroyed, lock() gives null and the
  // action, which may point into the wire, is not run.
  clock_.Schedule(timeUs, [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
    const auto token = alive.lock();
    if (token && *token) action();
  });
}

}  // namespace isp::sim
