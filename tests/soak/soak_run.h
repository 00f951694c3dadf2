// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One whole automatic cycle of a route kind under a seeded fault plan, and
// the oracle: the exit code must tell the truth about the device's memory.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "soak/fault_plan.h"
#include "soak/soak_routes.h"

namespace isp::test::soak {

// Late in a run the operator presses Stop: longer than any limited wait.
constexpr uint64_t kLateStopMs = 540'000;

enum class Ending : uint8_t {
  Ended,               // the cycle ended by itself
  WaitingForOperator,  // Stop ended a wait the route holds without limit by design
  Hang,                // Stop ended some other wait, or nothing ended the run in time
  Spin,                // the simulator's spin guard fired: a loop that never waits
};

enum class Verdict : uint8_t {
  Truthful,
  FalseSuccess,  // 5 or 6, but the memory does not hold the package's program
  Unconfirmed,   // 4 while the memory holds it: the tool could not confirm the update
  FalseFailure,  // no result, or a failure before the device, while the memory holds it
  FalseNoIsp,    // 3, but the device's memory was changed
};

struct RunResult {
  Ending ending = Ending::Ended;
  Verdict verdict = Verdict::Truthful;
  int exitCode = 0;  // the result class (3..6; 0 when no code came)
  bool memoryHolds = false;
  bool memoryUnchanged = false;
  uint64_t virtualUs = 0;
  uint32_t dialogs = 0;  // dialogs shown: an automatic run shows none
  std::string plan;
  std::string lastLine;
  std::string report;  // status lines and what the device did, for a finding
  CleanRun clean;      // what the run measured (the clean run's measure)

  bool IsFinding() const {
    const bool honest = verdict == Verdict::Truthful || verdict == Verdict::Unconfirmed;
    return ending == Ending::Hang || ending == Ending::Spin || !honest || dialogs != 0;
  }
};

// A run without faults: it must update the device; its measure places the faults.
RunResult RunClean(const SoakRoute& route, RunMode mode);
const CleanRun& CleanRunOf(const SoakRoute& route, RunMode mode);

RunResult RunWithFaults(const SoakRoute& route, RunMode mode, uint64_t seed);
// A plan made by hand, for a finding's smallest form.
RunResult RunWithPlan(const SoakRoute& route, RunMode mode, const FaultPlan& plan);

// The oracle: whether an exit code (its result class) tells the truth about
// the memory, which holds the package's program or is unchanged (or neither).
Verdict Judge(int exitClass, bool memoryHolds, bool memoryUnchanged);

std::string_view EndingName(Ending ending);
std::string_view VerdictName(Verdict verdict);
inline std::ostream& operator<<(std::ostream& out, Ending ending) { return out << EndingName(ending); }
inline std::ostream& operator<<(std::ostream& out, Verdict verdict) { return out << VerdictName(verdict); }
// "XnRelay FULLAUTO seed 17: hang (exit 3) | plan: ...", and the replay command.
std::string FindingLine(const SoakRoute& route, RunMode mode, uint64_t seed, const RunResult& result);

}  // namespace isp::test::soak
