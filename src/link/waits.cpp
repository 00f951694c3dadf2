// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting, stop and error retry: the pump step every wait is made of, the
// delay built on it, the acknowledged command and the timing command.

#include <algorithm>
#include <string>
#include <utility>

#include "common/text_format.h"
#include "link/link.h"

namespace isp {
namespace {

// Time spent outside the pump (a dialog, a blocked write) counts at most this
// much; a pump step never blocks longer, so its own waiting always counts.
constexpr uint32_t kMaxPumpStepMs = 100;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

constexpr int kAckAttempts = 4;
constexpr uint32_t kDiscardReadsAfterFailure = 65536;

// Acknowledgement time-outs of SendAcked by processor family.
struct AckTimeouts {
  Family family;
  uint32_t normalMs;
  uint32_t longMs;
};

constexpr AckTimeouts kAckTimeouts[] = {
    {Family::P224, 1200, 20000},   {Family::P416, 1200, 20000},  {Family::P448, 1200, 20000},
    {Family::P480, 1200, 20000},   {Family::P896, 1200, 20000},  {Family::P912, 1200, 20000},
    {Family::R960, 1200, 20000},   {Family::P1920, 1200, 20000}, {Family::P5604, 1200, 20000},
    {Family::P1984, 1200, 20000},  {Family::P1985, 1200, 20000}, {Family::P4032, 1200, 20000},
    {Family::P7968, 1200, 20000},  {Family::P8064, 1200, 20000}, {Family::P8096, 1200, 20000},
    {Family::P16256, 1200, 30000}, {Family::P9600, 1200, 30000}, {Family::B50, 1200, 10000},
    {Family::B64, 1200, 10000},    {Family::B264, 1200, 10000},  {Family::B800, 1200, 10000},
    {Family::B1000, 1200, 10000},  {Family::B1040, 1200, 10000}, {Family::B256, 1200, 10000},
    {Family::B512, 1200, 10000},   {Family::B1024, 1200, 10000}, {Family::R4096, 1200, 60000},
    {Family::R224, 3000, 60000},   {Family::R448, 3000, 60000},  {Family::F256, 1200, 1200},
    {Family::F512, 1200, 1200},
};

// Without a loaded family the most common row applies.
constexpr AckTimeouts kDefaultAckTimeouts = {Family::P224, 1200, 20000};

const AckTimeouts& AckTimeoutsFor(std::optional<Family> family) {
  if (family) {
    for (const AckTimeouts& row : kAckTimeouts) {
      if (row.family == *family) return row;
    }
  }
  return kDefaultAckTimeouts;
}

// The B families show the bytes they received instead of "+" in the question.
bool ShowsReceivedBytes(std::optional<Family> family) {
  return family && GetFamilyInfo(*family).name.starts_with('B');
}

constexpr std::string_view kRetryQuestion = "Error - try again ?";
constexpr std::string_view kReceivedBytesCaption = "Errors:";

// The timing command of the legacy families.
constexpr uint8_t kTimingCommand = 0x8A;
constexpr uint8_t kFixedTimingCommand[] = {0x5A, 0x08};

constexpr std::string_view kAcknowledgementWord = "acknowledgement";

}  // namespace

void Link::PumpStep() { PumpStep(kMaxPumpStepMs); }

void Link::PumpStep(uint32_t wakeWithinMs) { Step(wakeWithinMs, true); }

void Link::PumpStepForInput() { Step(kMaxPumpStepMs, false); }

void Link::SleepThroughReply(std::size_t sentBytes, std::size_t replyBytes, uint32_t lateUs) {
  const SerialSettings& settings = port_.Settings();
  if (!port_.IsOpen() || Row().IsHid() || settings.baud == 0) return;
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

void Link::WaitForActivity(uint32_t maxMs) {
  ++waits_;
  if (sleepAtNextWaitUs_ != 0) host_.SleepAtNextWait(std::exchange(sleepAtNextWaitUs_, 0));
  host_.WaitForActivity(maxMs);
  port_.LookAgain();
}

void Link::Step(uint32_t wakeWithinMs, bool watchesClock) {
  takenInStep_ = 0;
  ProcessEvents();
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
  EnforceDeadline();
  EnforceHangUp();
  // Block instead of spinning; the next step counts the time waited.
  if (FreshInputWaiting()) return;
  const uint32_t bound = std::min(wakeWithinMs, watchesClock ? IdleWaitBound() : InputWaitBound());
  if (bound == 0) return;
  WaitForActivity(bound);
  waitEnded_ = true;
  waitEndedTick_ = host_.TickCount();
  countdownAfterWait_ = state_.Countdown;
}

bool Link::InputWaiting() {
  if (decoder_.HasDecoded()) return true;
  if (Row().IsHid() && hid_.HasInput()) return true;
  return port_.TopUp();
}

bool Link::FreshInputWaiting() {
  // Input that waited at the last step and was not taken since is of no
  // interest to the running wait; blocking then lets time pass.
  const bool waiting = InputWaiting();
  const bool fresh = waiting && (!inputWaitingAtLastPump_ || bytesTaken_ != bytesTakenAtLastPump_);
  inputWaitingAtLastPump_ = waiting;
  bytesTakenAtLastPump_ = bytesTaken_;
  return fresh;
}

uint32_t Link::IdleWaitBound() const {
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

uint32_t Link::InputWaitBound() const {
  // No clock of the caller's is watched: only input, a stop, or the end of a
  // countdown that is still running needs waking.
  const uint32_t countdown = state_.Countdown;
  if (state_.StopRequest || delayEnd_ != 0 || countdown > kTimedOutBelow) return IdleWaitBound();
  return countdown == 0 ? kMaxPumpStepMs : std::min(kMaxPumpStepMs, countdown);
}

void Link::Delay(uint32_t ms) {
  const uint32_t start = state_.Countdown;
  // The steps wake when the countdown reaches the delay's end.
  delayEnd_ = start > ms ? start - ms : 0;
  do {
    PumpStep();
  } while (start - state_.Countdown < ms && !state_.StopRequest);
  delayEnd_ = 0;
}

std::optional<uint8_t> Link::AwaitByte(uint32_t timedOutBelow) {
  do {
    PumpStep();
    uint8_t b = 0;
    if (ReceiveByte(b)) return b;
  } while (!state_.StopRequest && !TimedOut(timedOutBelow));
  return std::nullopt;
}

bool Link::AckAttempts(std::span<const uint8_t> command, bool longCommand,
                       std::string& received) {
  const AckTimeouts& timeouts = AckTimeoutsFor(state_.ProcessorFamily);
  const uint32_t timeout = longCommand ? timeouts.longMs : timeouts.normalMs;
  const std::string awaited =
      waitingFor_.ends_with(kAcknowledgementWord) ? waitingFor_ : std::string("the ").append(kAcknowledgementWord);
  for (int attempt = 0; attempt < kAckAttempts; ++attempt) {
    if (attempt > 0) {
      observer_->Retried(awaited, attempt + 1);
      KeyExchange();  // every repeat goes out under a fresh key
    }
    SendCommand(command);
    state_.Countdown = timeout;
    do {
      if (longCommand) {
        status_.Progress(timeout - std::min(state_.Countdown, timeout), timeout, 1);
      }
      PumpStep();
      uint8_t b = 0;
      if (ReceiveByte(b)) {
        received += " 0x" + Hex2(b);
        if (b == kAcknowledge) return true;
      }
    } while (!state_.StopRequest && !TimedOut());
    if (state_.StopRequest) return false;
    observer_->TimedOut(awaited);
  }
  return false;
}

bool Link::SendAcked(std::span<const uint8_t> command, bool longCommand) {
  for (;;) {
    std::string received(kReceivedBytesCaption);
    if (AckAttempts(command, longCommand, received)) return true;

    std::string question(kRetryQuestion);
    if (ShowsReceivedBytes(state_.ProcessorFamily)) question += "\n\n" + received;
    // An automatic run asks nobody: a command the device never acknowledges ends it.
    if (!state_.UserStop && (state_.AutoMode || !AskInSlot(op_, state_, kSlotErrorRetry, question))) {
      state_.Countdown = 0;
      state_.StopRequest = true;
      state_.UserStop = true;
    }
    for (uint32_t i = 0; i < kDiscardReadsAfterFailure; ++i) {
      uint8_t discarded = 0;
      ReceiveByte(discarded);
    }
    if (state_.StopRequest) return false;
  }
}

bool Link::SendTiming(uint16_t ticks) {
  if (!state_.ProcessorFamily) return true;
  const Family family = *state_.ProcessorFamily;
  if (state_.ClockVariant) ticks = static_cast<uint16_t>(2 * ticks);
  if (family == Family::R224 || family == Family::R448) {
    return SendAcked(kFixedTimingCommand, false);
  }
  if (family == Family::F256 || family == Family::F512) {
    // The 16-bit two's complement of the tick count, low byte first.
    const auto count = static_cast<uint16_t>(0x10000 - ticks);
    const uint8_t command[] = {kTimingCommand, static_cast<uint8_t>(count),
                               static_cast<uint8_t>(count >> 8)};
    return SendAcked(command, false);
  }
  return true;
}

}  // namespace isp
