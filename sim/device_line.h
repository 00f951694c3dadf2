// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a simulated device sees of its serial line. The in-process wire (virtual
// time) and the pseudo-terminal front end (real time) both implement it, so
// one device model serves both.

#include <cstdint>
#include <functional>
#include <span>

#include "host/serial_device.h"

namespace isp::sim {

class DeviceLine {
 public:
  virtual ~DeviceLine() = default;

  // Microseconds on the line's clock (virtual or real).
  virtual uint64_t NowUs() = 0;

  // The rate and parity the device listens and talks at. A byte the tool sends
  // at another rate or parity is not heard as that byte.
  virtual void Listen(SerialSettings settings) = 0;

  // Queues bytes to the tool; they leave one after the other, each taking its
  // wire time (10 bits, 11 with parity) at the listening rate.
  virtual void Send(std::span<const uint8_t> bytes) = 0;

  // Runs `action` once at `timeUs` on the line's clock.
  virtual void CallAt(uint64_t timeUs, std::function<void()> action) = 0;

  // The device closes its end (unplugged); nothing more is heard or sent.
  virtual void Unplug() = 0;

  // Bytes take their wire time on a serial line; a USB link carries whole
  // reports and paces them itself.
  virtual bool PacesBytes() const { return true; }

  // A USB serial device restarting as another device: its port vanishes (a
  // port the tool holds open stays dead) until Reappear lists it again. A
  // line that cannot do so is unplugged for good.
  virtual void Vanish() { Unplug(); }
  virtual void Reappear() {}
};

// A device on the line: it hears whole bytes, at the line's pace.
class LineDevice {
 public:
  virtual ~LineDevice() = default;
  virtual void Attach(DeviceLine& line) = 0;
  virtual void OnByte(uint8_t byte) = 0;
  // The tool changed DTR or RTS (real ports only; pseudo-terminals never report it).
  virtual void OnModemLines(bool /*dtr*/, bool /*rts*/) {}
};

}  // namespace isp::sim
