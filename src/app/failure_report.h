// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Standard error's side of an automatic run: a port that does not open, as
// it happens, and, once a run that failed has ended, one sentence that says
// why: the port, what the exit code means, and the step that failed with
// what it waited for in vain.
//
//   isp: COM1: the device did not enter ISP mode: Starting ISP mode: no answer
//   (waited in vain for "?" after the entry at 4800 bit/s)

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/run_events.h"
#include "link/link_observer.h"

namespace isp {

// What the run saw of its failure.
struct FailureCause {
  std::string step;     // the failing line's text; may be empty (a closing line)
  std::string result;   // its result ("?", "ERROR", "missing: ...")
  std::string awaited;  // the last wait that ran out before it; empty: none
  std::string stopLine; // a line that stopped the run (the deadline, a hang-up)
};

// The sentence for a run that ended with `exitCode` (without the newline);
// empty when the run did not fail (the same, or written and verified).
std::string FailureSentence(int32_t exitCode, std::string_view port, const FailureCause& cause);

// A result the panel shows for a step that failed: red, or "?" for no answer.
bool FailedResult(std::string_view result, uint8_t attributes);

class FailureReport : public RunObserver, public LinkObserver {
 public:
  explicit FailureReport(std::ostream& err) : err_(err) {}

  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override;
  void RunEnded(const RunEnd& end) override;
  void TimedOut(std::string_view awaited) override;

 private:
  std::ostream& err_;
  FailureCause cause_;
  std::string awaited_;  // the last time-out since the last line that went well
  bool told_ = false;
};

}  // namespace isp
