// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial-device seam in virtual time: the tool's port at one end of a
// SimWire, the simulated device at the other.
//
// A port whose line is unplugged while open stays open but gone: reads give
// nothing and writes fail, until it is closed (as on Linux).

#include <cstddef>
#include <deque>
#include <string>

#include "host/serial_device.h"
#include "sim/sim_clock.h"
#include "sim/sim_wire.h"

namespace isp::sim {

class SimSerialDevice : public SerialDevice, public SimInputSource, private WireToolEnd {
 public:
  SimSerialDevice(SimClock& clock, LineDevice& device, SimWireOptions options = {});
  ~SimSerialDevice() override;
  SimSerialDevice(const SimSerialDevice&) = delete;
  SimSerialDevice& operator=(const SimSerialDevice&) = delete;

  // Fails for another name than the wire's, an unplugged line or a rate of 0.
  bool Open(const std::string& name, SerialSettings settings) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::size_t Read(std::span<uint8_t> out) override;
  bool Write(std::span<const uint8_t> bytes) override;
  bool HungUp() const override { return IsGone(); }
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  // The wire's port name while it is plugged in.
  std::vector<std::string> ListPorts() override;

  bool HasInput() const override { return !received_.empty(); }
  bool IsGone() const { return open_ && gone_; }
  SerialSettings Settings() const { return settings_; }
  SimWire& Wire() { return wire_; }

  // Bytes the port holds unread at most, like a driver's queue.
  static constexpr std::size_t kReceiveQueueBytes = 4096;

 private:
  ByteFate Arrive(uint8_t byte, SerialSettings settings) override;
  void LineUnplugged() override;
  void SetModemLines(bool dtr, bool rts);

  SimClock& clock_;
  SimWire wire_;
  bool open_ = false;
  bool gone_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  SerialSettings settings_;
  std::deque<uint8_t> received_;
};

}  // namespace isp::sim
