// SPDX-License-Identifier: GPL-2.0-or-later
// Acknowledged ISP commands: each sent until the device answers "+", under a
// fresh key at every repeat, the operator asked after four attempts; and the
// timing command of the legacy families.

#include <algorithm>
#include <optional>
#include <string>

#include "common/text_format.h"
#include "link/link.h"

namespace isp {
namespace {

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

bool Link::AckAttempts(std::span<const uint8_t> command, bool longCommand,
                       std::string& received) {
  const AckTimeouts& timeouts = AckTimeoutsFor(state_.ProcessorFamily);
  const uint32_t timeout = longCommand ? timeouts.longMs : timeouts.normalMs;
  const std::string awaited =
      WaitingFor().ends_with(kAcknowledgementWord) ? WaitingFor()
                                                   : std::string("the ").append(kAcknowledgementWord);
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
