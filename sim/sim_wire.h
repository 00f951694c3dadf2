// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial line between the tool's port and one simulated device, in
// virtual time. Bytes take their wire time in each direction and are heard
// only at the rate and parity they were sent at; the wire can drop or corrupt
// bytes, be unplugged and plugged in again, and records every byte it carried.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/device_line.h"
#include "sim/sim_clock.h"
#include "sim/wire_faults.h"
#include "sim/wire_timing.h"

namespace isp::sim {

enum class ByteFate : uint8_t {
  Delivered,
  Corrupted,   // delivered, changed by a fault
  Dropped,     // lost by a fault
  NotHeard,    // the receiver listens at another rate or parity
  PortClosed,  // the tool's port was closed when it arrived
  Unplugged,   // the line was unplugged when it arrived
  Overflow,    // the tool's receive queue was full
};

struct WireTraceEntry {
  WireDirection direction = WireDirection::ToDevice;
  uint64_t index = 0;  // counts the bytes of one direction from 0
  uint8_t sent = 0;
  uint8_t received = 0;  // what arrived (Delivered, Corrupted)
  SerialSettings settings;  // the sender's rate and parity
  uint64_t startUs = 0;  // first bit on the line
  uint64_t endUs = 0;    // last bit off the line: the byte's arrival
  ByteFate fate = ByteFate::Delivered;
};

// The tool's end as the wire sees it.
class WireToolEnd {
 public:
  virtual ~WireToolEnd() = default;
  // A byte arrived (fault already applied); says what became of it.
  virtual ByteFate Arrive(uint8_t byte, SerialSettings settings) = 0;
  virtual void LineUnplugged() = 0;
};

struct SimWireOptions {
  std::string portName = "COM1";
  uint64_t turnaroundUs = 0;  // before the first byte of a reply on an idle line
};

class SimWire : public DeviceLine {
 public:
  // Attaches the device to this line.
  SimWire(SimClock& clock, LineDevice& device, WireToolEnd& toolEnd, SimWireOptions options = {});
  ~SimWire() override;
  SimWire(const SimWire&) = delete;
  SimWire& operator=(const SimWire&) = delete;

  // The device's side.
  uint64_t NowUs() override;
  void Listen(SerialSettings settings) override;
  void Send(std::span<const uint8_t> bytes) override;
  void CallAt(uint64_t timeUs, std::function<void()> action) override;
  void Unplug() override;
  // The port vanishes as on an unplug; Reappear lists it again.
  void Vanish() override { Unplug(); }
  void Reappear() override;
  // The name the port comes back under after the device re-enumerated (empty: the same).
  void ComeBackAs(std::string name) { nameAfterReenumeration_ = std::move(name); }

  // The tool's side: bytes written at the tool's settings.
  void SendFromTool(std::span<const uint8_t> bytes, SerialSettings settings);
  void ModemLinesChanged(bool dtr, bool rts);

  const std::string& PortName() const { return options_.portName; }
  bool PluggedIn() const { return pluggedIn_; }
  SerialSettings DeviceSettings() const { return deviceSettings_; }

  // Faults and plugging.
  WireFaults& Faults() { return faults_; }
  void UnplugAt(uint64_t timeUs);
  void ReplugAt(uint64_t timeUs);
  void SetTurnaroundUs(uint64_t turnaroundUs) { options_.turnaroundUs = turnaroundUs; }

  // Every byte that arrived or was lost, in order of arrival.
  const std::vector<WireTraceEntry>& Trace() const { return trace_; }
  // Bytes of a direction that did not arrive as sent (any fate but Delivered).
  uint64_t LostBytes(WireDirection direction) const;
  // Time of the last bit of the last byte on the line, either direction.
  uint64_t LastArrivalUs() const;

 private:
  struct InFlight {
    WireDirection direction;
    uint64_t index;
    uint8_t byte;
    SerialSettings settings;
    uint64_t startUs;
    uint64_t endUs;
    ByteFault fault;
  };

  void Launch(WireDirection direction, uint8_t byte, SerialSettings settings, uint64_t readyUs);
  void Arrive(const InFlight& flight);
  void ScheduleGuarded(uint64_t timeUs, std::function<void()> action);

  SimClock& clock_;
  LineDevice& device_;
  WireToolEnd& toolEnd_;
  SimWireOptions options_;
  std::string nameAfterReenumeration_;
  SerialSettings deviceSettings_;
  bool pluggedIn_ = true;
  WirePacer toDevice_;
  WirePacer toTool_;
  uint64_t sentToDevice_ = 0;
  uint64_t sentToTool_ = 0;
  WireFaults faults_;
  std::vector<WireTraceEntry> trace_;
  // Events scheduled on the shared clock hold this; they do nothing once the wire is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace isp::sim
