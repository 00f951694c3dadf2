// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port component's operations as the cycle knows them; the timed
// discard waits with the pump.

#include "link/link.h"

namespace isp {

bool Link::OpenPort(const std::string& name, uint16_t divisor, char parity) {
  return port_.Open(name, divisor, parity);
}

bool Link::RSinit(uint16_t divisor, char parity) {
  port_.ClearOutput();
  if (port_.Selected().empty() || !OpenPort(port_.Selected(), divisor, parity)) return false;
  RSsetDTR();
  RSsetRTS();
  return true;
}

void Link::RSdone() { port_.Close(); }

bool Link::RSread(uint8_t& b) {
  if (!port_.Read(b)) return false;
  pump_.NoteTaken();
  pump_.CancelSleep();  // the input was there before any wait for it
  return true;
}

void Link::RSadd(std::span<const uint8_t> bytes) { port_.Add(bytes); }

void Link::RSflush() { port_.Flush(); }

void Link::RSwrite(std::span<const uint8_t> bytes) {
  RSadd(bytes);
  RSflush();
}

uint16_t Link::RSclear(uint16_t ms) {
  const auto start = static_cast<uint16_t>(host_.TickCount());
  for (;;) {
    uint8_t discarded = 0;
    const bool got = RSread(discarded);
    if (!got) ProcessEvents();
    const auto elapsed = static_cast<uint16_t>(static_cast<uint16_t>(host_.TickCount()) - start);
    if (elapsed >= ms) return elapsed;
    // Nothing came: block until input, an event or the end of the time.
    if (!got) WaitForActivity(static_cast<uint32_t>(ms - elapsed));
  }
}

void Link::RSsetDTR() { port_.SetDtr(true); }

void Link::RSclrDTR() { port_.SetDtr(false); }

void Link::RSsetRTS() { port_.SetRts(true); }

void Link::RSclrRTS() { port_.SetRts(false); }

}  // namespace isp
