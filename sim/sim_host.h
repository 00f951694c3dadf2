// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host seam under virtual time. A wait jumps the clock to the next thing
// that matters; scripted operator events (a Stop pressed at a given time) run
// inside ProcessEvents, as window events do in the real program.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "host/host.h"
#include "sim/sim_clock.h"

namespace isp::sim {

struct SimHostOptions {
  uint32_t tickStartMs = 0;  // TickCount at virtual time 0; near 2^32 to test the wrap
  uint32_t seed = 1;         // for Random
};

class SimHost : public Host {
 public:
  explicit SimHost(SimClock& clock, SimHostOptions options = {});

  // Virtual milliseconds plus the start offset, wrapping at 2^32.
  uint32_t TickCount() override;
  // Runs the simulation's due events, then the operator events that are due.
  void ProcessEvents() override;
  // Moves virtual time to the earliest of: maxMs from now, input waiting at a
  // simulated port, an operator event falling due. Simulated events on the
  // way (a device's timers, bytes on the wire) run at their own times. Returns
  // at once when input is already waiting or an operator event is due.
  void WaitForActivity(uint32_t maxMs) override;
  // Moves virtual time on; the simulation runs, operator events wait.
  void Sleep(uint32_t ms) override;
  // The next wait moves virtual time on by `us` (at most its bound) and ends.
  void SleepAtNextWait(uint32_t us) override { sleepAtNextWaitUs_ = us; }
  uint32_t Random(uint32_t range) override;

  // An operator event at `ms` virtual milliseconds after the clock's start
  // (not the tick count); it runs in the first ProcessEvents from then on.
  void At(uint64_t ms, std::function<void()> action);

  SimClock& Clock() { return clock_; }
  // How many waits the tool made: each is a wake-up of the real program.
  uint64_t Waits() const { return waits_; }

 private:
  bool OperatorEventDue() const;
  std::optional<uint64_t> NextOperatorEventUs() const;

  SimClock& clock_;
  uint32_t tickStartMs_;
  std::mt19937 random_;
  uint64_t nextSequence_ = 0;
  uint64_t waits_ = 0;
  uint32_t sleepAtNextWaitUs_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> operatorEvents_;
};

}  // namespace isp::sim
