// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting and stop: the pump step every wait is made of, and the delay and
// the byte wait built on it.

#include <algorithm>

#include "link/link.h"

namespace isp {

void Link::PumpStep() { PumpStep(kMaxPumpStepMs); }

void Link::PumpStep(uint32_t wakeWithinMs) { Step(wakeWithinMs, true); }

void Link::PumpStepForInput() { Step(kMaxPumpStepMs, false); }

void Link::SleepThroughReply(std::size_t sentBytes, std::size_t replyBytes, uint32_t lateUs) {
  const SerialSettings& settings = port_.Settings();
  if (!port_.IsOpen() || Row().IsHid() || settings.baud == 0) return;
  pump_.SleepThroughReply(settings, sentBytes, replyBytes, lateUs);
}

void Link::WaitForActivity(uint32_t maxMs) {
  pump_.WaitForActivity(maxMs);
  port_.LookAgain();
}

void Link::Step(uint32_t wakeWithinMs, bool watchesClock) {
  pump_.BeginStep();
  ProcessEvents();
  pump_.AdvanceCountdown();
  ends_.EnforceDeadline();
  ends_.EnforceHangUp(port_);
  // Block instead of spinning; the next step counts the time waited.
  if (pump_.FreshInput(InputWaiting())) return;
  const uint32_t bound = std::min(wakeWithinMs, pump_.WaitBound(watchesClock));
  if (bound == 0) return;
  WaitForActivity(bound);
  pump_.NoteWaitEnded();
}

bool Link::InputWaiting() {
  if (decoder_.HasDecoded()) return true;
  if (Row().IsHid() && hid_.HasInput()) return true;
  return port_.TopUp();
}

void Link::Delay(uint32_t ms) {
  const uint32_t start = state_.Countdown;
  // The steps wake when the countdown reaches the delay's end.
  pump_.BeginDelay(ms);
  do {
    PumpStep();
  } while (start - state_.Countdown < ms && !state_.StopRequest);
  pump_.EndDelay();
}

std::optional<uint8_t> Link::AwaitByte(uint32_t timedOutBelow) {
  do {
    PumpStep();
    uint8_t b = 0;
    if (ReceiveByte(b)) return b;
  } while (!state_.StopRequest && !TimedOut(timedOutBelow));
  return std::nullopt;
}

}  // namespace isp
