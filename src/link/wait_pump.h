// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pump's bookkeeping: how much of the host's time a step counts on the
// countdown, how long a step may block, whether waiting input is new to the
// running wait, and the sleep through a reply's wire time. The link runs the
// steps; this part decides their times and owns what the steps remember.

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/serial_device.h"
#include "link/port_component.h"
#include "state/cycle_state.h"

namespace isp {

// A wait counts as timed out once Countdown has fallen below this.
inline constexpr uint32_t kTimedOutBelow = 200;
// The longest a pump step blocks for a wait that the host's clock paces
// (no countdown, or one below the threshold).
inline constexpr uint32_t kClockPacedWaitMs = 10;
// Time spent outside the pump (a dialog, a blocked write) counts at most this
// much; a pump step never blocks longer, so its own waiting always counts.
inline constexpr uint32_t kMaxPumpStepMs = 100;

class WaitPump {
 public:
  WaitPump(CycleState& state, Host& host) : state_(state), host_(host) {}

  // A new step: nothing taken in it yet.
  void BeginStep() { takenInStep_ = 0; }
  // Advances Countdown by the ticks elapsed since the last step (at most
  // 100 ms, a blocked step's sleep in full) and turns an expired countdown
  // into StopRequest.
  void AdvanceCountdown();
  // Whether input is waiting that the running wait has not seen at the last
  // step; remembers what it saw for the next.
  bool FreshInput(bool waiting);
  // How long the step may block: for a wait that watches the host's clock,
  // or one that only input, a stop or the deadline ends.
  uint32_t WaitBound(bool watchesClock) const {
    return watchesClock ? IdleWaitBound() : InputWaitBound();
  }
  // Blocks until activity or `maxMs`, sleeping first through a reply's wire
  // time when one was asked for.
  void WaitForActivity(uint32_t maxMs);
  // The step blocked: the next one counts its sleep.
  void NoteWaitEnded();

  // A Delay of `ms` from now: the steps wake when the countdown reaches its end.
  void BeginDelay(uint32_t ms);
  void EndDelay() { delayEnd_ = 0; }

  // A byte was taken from the receive path.
  void NoteTaken() { ++bytesTaken_; }
  // A wait that takes bytes in a loop of its own may take one more in this
  // step: at most one input queue's worth between two steps.
  bool MayTakeInStep() const { return takenInStep_ < kInputQueueSize; }
  void NoteTakenInStep() { ++takenInStep_; }

  // The next wait sleeps through the wire time of `sentBytes` and of a reply
  // of `replyBytes` at these settings, and `lateUs` more.
  void SleepThroughReply(const SerialSettings& settings, std::size_t sentBytes, std::size_t replyBytes,
                         uint32_t lateUs);
  // Input was there before any wait for it: the next wait looks at once.
  void CancelSleep() { sleepAtNextWaitUs_ = 0; }
  uint64_t Waits() const { return waits_; }

 private:
  uint32_t IdleWaitBound() const;
  uint32_t InputWaitBound() const;

  CycleState& state_;
  Host& host_;
  uint64_t waits_ = 0;
  uint32_t sleepAtNextWaitUs_ = 0;  // 0: the next wait looks at once
  std::size_t takenInStep_ = 0;    // bytes taken in a loop of a wait's own since the last step
  // Bytes taken from the receive path so far, and what the last pump step saw:
  // a pump step blocks when input that was already waiting was not taken.
  uint64_t bytesTaken_ = 0;
  uint64_t bytesTakenAtLastPump_ = 0;
  bool inputWaitingAtLastPump_ = false;
  // The countdown at which the running Delay ends (0: none).
  uint32_t delayEnd_ = 0;
  // The last step blocked: when its wait ended and the countdown then.
  bool waitEnded_ = false;
  uint32_t waitEndedTick_ = 0;
  uint32_t countdownAfterWait_ = 0;
};

}  // namespace isp
