// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host seam: time, the event loop and randomness. The cycle never asks the
// operating system or the clock directly, so it runs the same in the window,
// headless, and under virtual time in tests.

#include <cstdint>

namespace isp {

class Host {
 public:
  virtual ~Host() = default;

  // Milliseconds since some start; 32 bits, wraps.
  virtual uint32_t TickCount() = 0;

  // Handles pending window and timer events (the Stop command runs here).
  virtual void ProcessEvents() = 0;

  // Blocks until input arrives on the open serial link, an event is pending,
  // or maxMs milliseconds have passed, whichever comes first. Never spins.
  virtual void WaitForActivity(uint32_t maxMs) = 0;

  // A plain sleep: no events are handled.
  virtual void Sleep(uint32_t ms) = 0;

  // Nothing the cycle waits for can be on the port within `us` microseconds
  // (it is still on the wire): the next wait only sleeps that long, at most
  // its bound, without looking, and the caller looks after it. A host that
  // ignores this waits as usual.
  virtual void SleepAtNextWait(uint32_t us) { (void)us; }

  // A random number in 0..range-1 (range > 0).
  virtual uint32_t Random(uint32_t range) = 0;
};

}  // namespace isp
