// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Builds a history record from what a Program command showed: the start and
// end of the command, its status lines (the device's versions, its serial
// number, the option registers, the failed step, the passes and retries) and
// the identities the cycle ended with. A command that never reached a device
// leaves no record.

#include <cstdint>
#include <functional>
#include <string>

#include "app/run_events.h"
#include "history/history_record.h"

namespace isp {

struct HistoryRecorderSetup {
  std::string station;   // host name
  std::string userName;
  std::function<std::string()> utcNow;      // "2027-01-03T21:42:05.123Z"
  std::function<int64_t()> monotonicMs;     // for the duration
  std::function<std::string()> newRecordId;  // 32 hex digits
  std::function<void(const HistoryRecord&)> keep;
};

class HistoryRecorder : public RunObserver {
 public:
  explicit HistoryRecorder(HistoryRecorderSetup setup) : setup_(std::move(setup)) {}

  void RunStarted(const RunStart& start) override;
  void CycleStarted() override;
  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override;
  void CycleEnded(const CycleEnd& end) override;

 private:
  HistoryRecorderSetup setup_;
  RunStart run_;
  HistoryRecord cycle_;      // what the lines of this command said so far
  int64_t startedMs_ = 0;
  std::string lastStep_;     // the text of the line before, to see a compare begin again
  bool lastResultEmpty_ = false;
  int entryStarts_ = 0;
  bool started_ = false;
};

// The record's device and result fields from the status lines: a pure
// function of one line, so it can be tested line by line.
void NoteStatusLine(HistoryRecord& record, std::string_view step, std::string_view result, uint8_t attributes);

}  // namespace isp
