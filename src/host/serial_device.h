// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial-device seam: one port at a time, 8 data bits, 1 stop bit, raw,
// any rate, non-blocking reads. Linux uses termios; tests use a wire to the
// simulated device.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace isp {

enum class Parity : uint8_t { None, Even, Odd };

struct SerialSettings {
  uint32_t baud = 19200;
  Parity parity = Parity::None;
  bool operator==(const SerialSettings&) const = default;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the named port (closing any open one). False when it cannot be
  // opened or configured; the device is then closed.
  virtual bool Open(const std::string& name, SerialSettings settings) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Takes what is waiting, at most out.size() bytes; never blocks. 0 when
  // nothing is waiting or the port is closed (or gone).
  virtual std::size_t Read(std::span<uint8_t> out) = 0;

  // Writes all bytes; false when the port is closed or the write failed.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;

  // The far end hung up while the port was open (a USB adapter pulled out, a
  // pseudo-terminal whose other side closed): nothing comes through it again
  // until it is opened anew.
  virtual bool HungUp() const { return false; }

  // Modem lines; ignored when the device refuses them (pseudo-terminals).
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;

  // The ports the system lists now, unsorted.
  virtual std::vector<std::string> ListPorts() = 0;

  // Why the last Open failed, for a person: "missing: ...", "busy: ...",
  // "permission denied: ...", "not a terminal: ..."; empty when it did not
  // fail or nothing more is known.
  virtual std::string OpenProblem() const { return {}; }

  // What the system tells of a listed port beyond its name (its stable name,
  // the adapter's USB identity), one item per line; empty when nothing.
  virtual std::string DescribePort(const std::string&) { return {}; }
};

}  // namespace isp
