// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Virtual time for tests: a clock in microseconds and the queue of what
// happens at which time. Nothing moves unless someone advances the clock, so
// a test runs as fast as the machine allows and the same every time.
//
// Two guards turn a stalled test into a failure instead of a hang: a bound on
// virtual time, and a bound on polls that find virtual time standing still
// (a loop that asks the clock or the port again and again but never waits).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace isp::sim {

class SimTimeLimitExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SimSpinDetected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something that can hold input for the tool (a simulated port).
class SimInputSource {
 public:
  virtual ~SimInputSource() = default;
  virtual bool HasInput() const = 0;
};

struct SimClockOptions {
  uint64_t timeLimitUs = 10ull * 60 * 1'000'000;  // ten virtual minutes
  uint64_t spinLimit = 1'000'000;                 // polls with time standing still
};

class SimClock {
 public:
  explicit SimClock(SimClockOptions options = {});

  uint64_t NowUs() const { return nowUs_; }

  // Runs `action` at `timeUs` (now, if that has passed). Actions at the same
  // time run in the order they were scheduled.
  void Schedule(uint64_t timeUs, std::function<void()> action);
  std::optional<uint64_t> NextEventUs() const;

  // Moves time to `timeUs`, running each event at its own time on the way.
  // Throws SimTimeLimitExceeded beyond the limit (time does not move then).
  void AdvanceTo(uint64_t timeUs);
  // Runs the events due now.
  void RunDue() { AdvanceTo(nowUs_); }

  // Counts a poll that may find nothing new; throws SimSpinDetected when too
  // many follow each other without time moving.
  void NoteIdlePoll();
  // Every poll noted so far, time moving or not: how much a tool asks per byte.
  uint64_t Polls() const { return polls_; }

  void AddInputSource(const SimInputSource* source);
  void RemoveInputSource(const SimInputSource* source);
  bool InputWaiting() const;

  uint64_t TimeLimitUs() const { return options_.timeLimitUs; }

 private:
  void NoteTimeStandsStill(const char* what);

  SimClockOptions options_;
  uint64_t nowUs_ = 0;
  uint64_t nextSequence_ = 0;
  uint64_t stillCount_ = 0;
  uint64_t polls_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events_;
  std::vector<const SimInputSource*> inputSources_;
};

}  // namespace isp::sim
