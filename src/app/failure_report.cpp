// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/failure_report.h"

#include <array>
#include <ostream>

#include "host/status_sink.h"
#include "state/cycle_state.h"

namespace isp {
namespace {

constexpr std::string_view kPortProblemEnd = " cannot be opened";
constexpr std::string_view kNoAnswer = "?";

// Lines without a result that stop a run by themselves.
constexpr std::array<std::string_view, 3> kStopLineStarts = {"Deadline of ", "The port hung up ", "Stopped by "};

bool IsStopLine(std::string_view step) {
  for (std::string_view start : kStopLineStarts) {
    if (step.starts_with(start)) return true;
  }
  return false;
}

bool RunFailed(int32_t exitCode) {
  const int32_t resultClass = ExitResultClass(exitCode);
  return resultClass != kExitSame && resultClass != kExitUpdated;
}

std::string Detail(const FailureCause& cause) {
  if (!cause.stopLine.empty()) return cause.stopLine;
  if (cause.result.empty()) return cause.awaited.empty() ? std::string() : "waited in vain for " + cause.awaited;
  // The port is named already: its problem is the reason itself.
  const bool portProblem = cause.step.ends_with(kPortProblemEnd);
  std::string detail = cause.step.empty() || portProblem ? std::string() : cause.step + ": ";
  detail += cause.result == kNoAnswer ? std::string("no answer") : cause.result;
  if (!cause.awaited.empty()) detail += " (waited in vain for " + cause.awaited + ")";
  return detail;
}

}  // namespace

bool FailedResult(std::string_view result, uint8_t attributes) {
  return (attributes & kAttrRed) != 0 || result == kNoAnswer;
}

std::string FailureSentence(int32_t exitCode, std::string_view port, const FailureCause& cause) {
  if (!RunFailed(exitCode)) return {};
  std::string sentence = "isp: ";
  if (!port.empty()) sentence += std::string(port) + ": ";
  sentence += ExitMeaning(exitCode);
  const std::string detail = Detail(cause);
  if (!detail.empty()) sentence += ": " + detail;
  return sentence;
}

void FailureReport::StepFinished(std::string_view step, std::string_view result, uint8_t attributes) {
  if (IsStopLine(step)) {
    cause_.stopLine = step;
    return;
  }
  if (!FailedResult(result, attributes)) {
    // A line that went well: the waits before it are no cause.
    if (!result.empty()) awaited_.clear();
    return;
  }
  cause_.step = step;
  cause_.result = result;
  cause_.awaited = awaited_;
  if (step.ends_with(kPortProblemEnd)) err_ << "isp: " << step << ": " << result << std::endl;
}

void FailureReport::TimedOut(std::string_view awaited) { awaited_ = awaited; }

void FailureReport::RunEnded(const RunEnd& end) {
  if (told_) return;
  told_ = true;
  const std::string sentence = FailureSentence(end.exitCode, end.port, cause_);
  if (!sentence.empty()) err_ << sentence << std::endl;
}

}  // namespace isp
