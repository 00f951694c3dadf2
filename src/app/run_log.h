// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The run log a support technician reads: every run appends its start (tool
// release, port, mode, package), one line per finished status line, each
// question with its answer, and its end (device identity and version, package,
// exit code), each line with the time, the process and the port.
// Only what the panel and the dialogs show is written: no key, phrase or other
// shared value ever passes through here.

#include <cstdint>
#include <string>

#include "app/log_file.h"
#include "app/run_events.h"

namespace isp {

// A month of daily runs stays well inside; older lines move to isp.log.1..3.
inline constexpr uint64_t kRunLogLimit = 1024 * 1024;
inline constexpr int kRunLogsKept = 3;
inline constexpr std::string_view kRunLogName = "isp.log";

class RunLog : public RunObserver {
 public:
  explicit RunLog(LogFile& file);

  void RunStarted(const RunStart& start) override;
  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override;
  void Question(std::string_view text, int kind, std::string_view answer) override;
  void Message(std::string_view text, std::string_view icon) override;
  void RunEnded(const RunEnd& end) override;

 private:
  void Write(std::string_view text);

  LogFile& file_;
  std::string tag_;  // "[pid 123 COM1]"
};

}  // namespace isp
