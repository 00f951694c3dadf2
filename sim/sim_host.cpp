// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_host.h"

#include <algorithm>

namespace isp::sim {

SimHost::SimHost(SimClock& clock, SimHostOptions options)
    : clock_(clock), tickStartMs_(options.tickStartMs), random_(options.seed) {}

uint32_t SimHost::TickCount() {
  clock_.NoteIdlePoll();
  // The sum is taken in 64 bits and then cut to 32: a start of 4294967000 gives 204 at 500 virtual
  // ms.
  return static_cast<uint32_t>(tickStartMs_ + clock_.NowUs() / 1000);
}

void SimHost::ProcessEvents() {
  clock_.NoteIdlePoll();
  clock_.RunDue();
  while (OperatorEventDue()) {
    auto next = operatorEvents_.begin();
    // Taken out of the map before it runs, so an action that calls At or ProcessEvents itself
    // cannot run twice.
    std::function<void()> action = std::move(next->second);
    operatorEvents_.erase(next);
    action();
  }
}

void SimHost::WaitForActivity(uint32_t maxMs) {
  ++waits_;
  if (sleepAtNextWaitUs_ != 0) {
    const uint64_t us = std::min<uint64_t>(sleepAtNextWaitUs_, uint64_t{maxMs} * 1000);
    sleepAtNextWaitUs_ = 0;
    clock_.AdvanceTo(clock_.NowUs() + us);
    return;
  }
  const uint64_t deadlineUs = clock_.NowUs() + uint64_t{maxMs} * 1000;
  clock_.RunDue();
  if (clock_.NowUs() >= deadlineUs || clock_.InputWaiting() || OperatorEventDue()) {
    clock_.NoteIdlePoll();
    return;
  }
  while (clock_.NowUs() < deadlineUs && !clock_.InputWaiting() && !OperatorEventDue()) {
    uint64_t stepUs = deadlineUs;
    if (const auto event = clock_.NextEventUs()) stepUs = std::min(stepUs, *event);
    // Operator events are not on the clock, so AdvanceTo would jump past them without this bound.
    if (const auto event = NextOperatorEventUs()) stepUs = std::min(stepUs, *event);
    clock_.AdvanceTo(stepUs);
  }
}

void SimHost::Sleep(uint32_t ms) { clock_.AdvanceTo(clock_.NowUs() + uint64_t{ms} * 1000); }

uint32_t SimHost::Random(uint32_t range) {
  if (range == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(random_);
}

void SimHost::At(uint64_t ms, std::function<void()> action) {
  operatorEvents_.emplace(std::make_pair(ms * 1000, nextSequence_++), std::move(action));
}

bool SimHost::OperatorEventDue() const {
  return !operatorEvents_.empty() && operatorEvents_.begin()->first.first <= clock_.NowUs();
}

std::optional<uint64_t> SimHost::NextOperatorEventUs() const {
  if (operatorEvents_.empty()) return std::nullopt;
  return operatorEvents_.begin()->first.first;
}

}  // namespace isp::sim
