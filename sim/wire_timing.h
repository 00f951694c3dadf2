// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How long bytes take on a serial line. One byte is a start bit, 8 data bits,
// a parity bit when there is one, and a stop bit: 10 or 11 bits.
//
// Rounding: bytes sent back to back form a train, and each byte arrives at the
// exact end of its last bit counted from the start of the train, rounded up to
// the next whole microsecond. So at 9600 baud the bytes of a train arrive
// after 1042, 2084, 3125, ... us, and 96 bytes take exactly 100000 us: no
// error builds up however long the train.

#include <cstdint>

#include "host/serial_device.h"

namespace isp::sim {

uint32_t BitsPerByte(Parity parity);

// Wire time of `bits` bits at `baud`, rounded up to whole microseconds.
uint64_t BitsTimeUs(uint64_t bits, uint32_t baud);

// One direction of a line: bytes leave one after the other.
class WirePacer {
 public:
  // Puts one byte on the line once it is ready and the line is free; returns
  // the time its last bit has left.
  uint64_t Queue(uint64_t readyUs, SerialSettings settings);

  // The ready time of a reply queued now: a line that is idle first waits out
  // the turnaround; a reply behind bytes still on the line follows them.
  uint64_t ReplyReadyUs(uint64_t nowUs, uint64_t turnaroundUs) const;

  bool IdleAt(uint64_t nowUs) const { return nowUs >= busyUntilUs_; }
  uint64_t BusyUntilUs() const { return busyUntilUs_; }

 private:
  uint64_t trainStartUs_ = 0;
  uint64_t trainBits_ = 0;
  uint32_t trainBaud_ = 0;
  uint64_t busyUntilUs_ = 0;
};

}  // namespace isp::sim
