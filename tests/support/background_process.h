// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A program of the project in the background for as long as a test needs it:
// started with its standard output on a pipe, its first line read as the sign
// that it is ready, and the rest of its output kept for when it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace isp::test {

class BackgroundProcess {
 public:
  // With `errorLog` the program's standard error goes to that file.
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& errorLog = {}) {
    int out[2];
    if (argv.empty() || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (!errorLog.empty()) {
        const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, STDERR_FILENO);
      }
      std::vector<std::string> copy = argv;
      std::vector<char*> args;
      for (std::string& a : copy) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    char c = 0;
    while (read(out_, &c, 1) == 1 && c != '\n') firstLine_ += c;
  }
  ~BackgroundProcess() { Stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& FirstLine() const { return firstLine_; }

  // Ends the program; what it wrote on standard output after its first line.
  const std::string& Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(out_, buffer, sizeof buffer)) > 0) rest_.append(buffer, static_cast<size_t>(n));
    }
    if (out_ >= 0) {
      close(out_);
      out_ = -1;
    }
    return rest_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string firstLine_;
  std::string rest_;
};

}  // namespace isp::test
