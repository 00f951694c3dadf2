#pragma once
// isp-devsim as its own process: a simulated device on a pseudo-terminal for
// as long as the test needs it, and the counters it reports when it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace isp::test {

// isp-devsim running in the background until Stop or the end of the test.
// With `errorLog` its standard error (the summary at the end) goes to that file.
class SimulatedDevice {
 public:
  explicit SimulatedDevice(const std::vector<std::string>& args, std::string errorLog = {})
      : errorLog_(std::move(errorLog)) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (!errorLog_.empty()) {
        const int log = open(errorLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, STDERR_FILENO);
      }
      std::vector<char*> argv;
      std::string program = ISP_DEVSIM_BINARY;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line says the terminal is ready.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') ready_ += c;
    close(out[0]);
  }
  ~SimulatedDevice() { Stop(); }
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  bool Ready() const { return pid_ > 0 && !ready_.empty(); }

  // Ends the device and returns what it wrote to the error log: its summary.
  std::string Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (errorLog_.empty()) return {};
    std::ostringstream text;
    text << std::ifstream(errorLog_).rdbuf();
    return text.str();
  }

 private:
  pid_t pid_ = -1;
  std::string ready_;
  std::string errorLog_;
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
