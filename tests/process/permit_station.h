#pragma once
// isp-permitd as its own process on 127.0.0.1 and a port of its own choice,
// for as long as a test needs it; its log lines when it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace isp::test {

class PermitStation {
 public:
  explicit PermitStation(const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args = {ISP_PERMITD_BINARY};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back("127.0.0.1");
      args.push_back("0");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    // "isp-permitd listening on 127.0.0.1:PORT"
    std::string first;
    char c = 0;
    while (read(out_, &c, 1) == 1 && c != '\n') first += c;
    const auto colon = first.rfind(':');
    if (colon != std::string::npos) port_ = std::stoi(first.substr(colon + 1));
  }
  ~PermitStation() { Stop(); }
  PermitStation(const PermitStation&) = delete;
  PermitStation& operator=(const PermitStation&) = delete;

  int Port() const { return port_; }

  // Ends the station; its log lines, one per request.
  std::string Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(out_, buffer, sizeof buffer)) > 0) log_.append(buffer, static_cast<size_t>(n));
      close(out_);
    }
    return log_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string log_;
};

// How often `what` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace isp::test
