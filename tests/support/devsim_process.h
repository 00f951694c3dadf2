// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// isp-devsim as its own process: a simulated device on a pseudo-terminal for
// as long as the test needs it, and the counters it reports when it ends.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/background_process.h"

namespace isp::test {

// isp-devsim running in the background until Stop or the end of the test.
// With `errorLog` its standard error (the summary at the end) goes to that file.
class SimulatedDevice {
 public:
  explicit SimulatedDevice(const std::vector<std::string>& args, std::string errorLog = {})
      : errorLog_(std::move(errorLog)), process_(Arguments(args), errorLog_) {}

  // The first line says the terminal is ready.
  bool Ready() const { return process_.Running() && !process_.FirstLine().empty(); }

  // Ends the device and returns what it wrote to the error log: its summary.
  std::string Stop() {
    process_.Stop();
    if (errorLog_.empty()) return {};
    std::ostringstream text;
    text << std::ifstream(errorLog_).rdbuf();
    return text.str();
  }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ISP_DEVSIM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::string errorLog_;
  BackgroundProcess process_;
};

// The counters of a summary line ("frames 114 (rejected 0), ... port away 1 times")
// by name; a counter the summary does not name is absent.
inline std::map<std::string, long> SummaryCounters(const std::string& summary) {
  static const std::regex counter("([a-z][a-z ]*[a-z]) ([0-9]+)");
  std::map<std::string, long> counters;
  for (auto it = std::sregex_iterator(summary.begin(), summary.end(), counter); it != std::sregex_iterator(); ++it) {
    counters[(*it)[1].str()] = std::stol((*it)[2].str());
  }
  return counters;
}

}  // namespace isp::test
