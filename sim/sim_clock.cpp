// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_clock.h"

#include <algorithm>
#include <string>

namespace isp::sim {

SimClock::SimClock(SimClockOptions options) : options_(options) {}

void SimClock::Schedule(uint64_t timeUs, std::function<void()> action) {
  events_.emplace(std::make_pair(std::max(timeUs, nowUs_), nextSequence_++), std::move(action));
}

std::optional<uint64_t> SimClock::NextEventUs() const {
  if (events_.empty()) return std::nullopt;
  return events_.begin()->first.first;
}

void SimClock::AdvanceTo(uint64_t timeUs) {
  if (timeUs > options_.timeLimitUs) {
    throw SimTimeLimitExceeded("virtual time would pass its limit of " +
                               std::to_string(options_.timeLimitUs) + " us (now " +
                               std::to_string(nowUs_) + " us, asked for " +
                               std::to_string(timeUs) + " us)");
  }
  // The first entry is looked up anew each round, because an action may schedule another event
  // that also falls before `timeUs`.
  while (!events_.empty() && events_.begin()->first.first <= timeUs) {
    auto next = events_.begin();
    const uint64_t eventUs = next->first.first;
    std::function<void()> action = std::move(next->second);
    // The entry leaves the queue before its action runs, so an action that throws is not run
    // again.
    events_.erase(next);
    if (eventUs > nowUs_) {
      nowUs_ = eventUs;
      stillCount_ = 0;
    } else {
      NoteTimeStandsStill("events keep scheduling each other");
    }
    action();
  }
  if (timeUs > nowUs_) {
    nowUs_ = timeUs;
    stillCount_ = 0;
  }
}

void SimClock::NoteIdlePoll() {
  ++polls_;
  NoteTimeStandsStill("polling while virtual time stands still");
}

void SimClock::NoteTimeStandsStill(const char* what) {
  if (++stillCount_ > options_.spinLimit) {
    // Starting again from zero gives a caller that catches the exception the full limit once more.
    stillCount_ = 0;
    throw SimSpinDetected(std::string(what) + " at " + std::to_string(nowUs_) + " us");
  }
}

void SimClock::AddInputSource(const SimInputSource* source) { inputSources_.push_back(source); }

void SimClock::RemoveInputSource(const SimInputSource* source) {
  std::erase(inputSources_, source);
}

bool SimClock::InputWaiting() const {
  return std::any_of(inputSources_.begin(), inputSources_.end(),
                     [](const SimInputSource* source) { return source->HasInput(); });
}

}  // namespace isp::sim

