// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/wait_pump.h"

#include <algorithm>
#include <utility>

namespace isp {
namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

}  // namespace

void WaitPump::AdvanceCountdown() {
  const uint32_t now = host_.TickCount();
  uint32_t elapsed = std::min(now - state_.LastTick, kMaxPumpStepMs);
  if (waitEnded_) {
    // The last step slept instead of spinning: its sleep counts in full, as
    // the steps a spinning wait would have made then; the time since counts
    // at most 100 ms. A countdown set after the sleep owes nothing for it.
    const bool countdownReplaced = state_.Countdown != countdownAfterWait_;
    const uint32_t slept = countdownReplaced ? 0 : std::min(waitEndedTick_ - state_.LastTick, kMaxPumpStepMs);
    elapsed = slept + std::min(now - waitEndedTick_, kMaxPumpStepMs);
  }
  if (elapsed > 0 && state_.Countdown != 0) {
    state_.Countdown = state_.Countdown > elapsed ? state_.Countdown - elapsed : 0;
    if (state_.Countdown == 0) {
      state_.Countdown = 1;
      state_.StopRequest = true;
    }
  }
  state_.LastTick = now;
  waitEnded_ = false;
}

bool WaitPump::FreshInput(bool waiting) {
  // Input that waited at the last step and was not taken since is of no
  // interest to the running wait; blocking then lets time pass.
  const bool fresh = waiting && (!inputWaitingAtLastPump_ || bytesTaken_ != bytesTakenAtLastPump_);
  inputWaitingAtLastPump_ = waiting;
  bytesTakenAtLastPump_ = bytesTaken_;
  return fresh;
}

void WaitPump::WaitForActivity(uint32_t maxMs) {
  ++waits_;
  if (sleepAtNextWaitUs_ != 0) host_.SleepAtNextWait(std::exchange(sleepAtNextWaitUs_, 0));
  host_.WaitForActivity(maxMs);
}

void WaitPump::NoteWaitEnded() {
  waitEnded_ = true;
  waitEndedTick_ = host_.TickCount();
  countdownAfterWait_ = state_.Countdown;
}

void WaitPump::BeginDelay(uint32_t ms) {
  const uint32_t start = state_.Countdown;
  delayEnd_ = start > ms ? start - ms : 0;
}

uint32_t WaitPump::IdleWaitBound() const {
  // Wake in time to see a running countdown cross the time-out threshold or
  // end a delay; otherwise only input or an event ends the wait. Below the
  // threshold (other bounds, no countdown) and after a stop waits stay short:
  // loops paced by the host's clock look at it after every step.
  const uint32_t countdown = state_.Countdown;
  if (delayEnd_ != 0 && countdown <= delayEnd_) return 0;  // the delay is over
  if (countdown <= kTimedOutBelow || state_.StopRequest) return kClockPacedWaitMs;
  uint32_t bound = std::min(kMaxPumpStepMs, countdown - kTimedOutBelow + 1);
  if (delayEnd_ != 0) bound = std::min(bound, countdown - delayEnd_);
  return bound;
}

uint32_t WaitPump::InputWaitBound() const {
  // No clock of the caller's is watched: only input, a stop, or the end of a
  // countdown that is still running needs waking.
  const uint32_t countdown = state_.Countdown;
  if (state_.StopRequest || delayEnd_ != 0 || countdown > kTimedOutBelow) return IdleWaitBound();
  return countdown == 0 ? kMaxPumpStepMs : std::min(kMaxPumpStepMs, countdown);
}

void WaitPump::SleepThroughReply(const SerialSettings& settings, std::size_t sentBytes,
                                 std::size_t replyBytes, uint32_t lateUs) {
  // A start bit, eight data bits, the parity bit if any and a stop bit; each
  // way's time rounded up to the next microsecond.
  const uint64_t bitsPerByte = settings.parity == Parity::None ? 10 : 11;
  const uint64_t baud = settings.baud;
  auto wireUs = [&](std::size_t bytes) {
    return (bitsPerByte * bytes * kMicrosecondsPerSecond + baud - 1) / baud;
  };
  const uint64_t us = wireUs(sentBytes) + wireUs(replyBytes) + lateUs;
  sleepAtNextWaitUs_ = static_cast<uint32_t>(std::min<uint64_t>(us, uint64_t{kMaxPumpStepMs} * 1000));
}

}  // namespace isp
