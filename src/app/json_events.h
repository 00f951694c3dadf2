// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `isp --json`: the run as JSON Lines on standard output, one object per line,
// written and flushed as each event happens. docs/json-events.md describes
// the objects.

#include <iosfwd>
#include <string>

#include "app/run_events.h"

namespace isp {

class JsonEventWriter : public RunObserver {
 public:
  explicit JsonEventWriter(std::ostream& out) : out_(out) {}

  void RunStarted(const RunStart& start) override;
  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override;
  void Progress(const StepProgress& progress) override;
  void Question(std::string_view text, int kind, std::string_view answer) override;
  void Message(std::string_view text, std::string_view icon) override;
  void RunEnded(const RunEnd& end) override;

 private:
  std::ostream& out_;
};

// "error", "success", "identifier" or "plain": what a result's colour says.
std::string_view ResultTone(uint8_t attributes);

// The current time as "2026-12-15T22:01:55.123Z".
std::string UtcTimestamp();

}  // namespace isp
