// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// isp-permitd as its own process on 127.0.0.1 and a port of its own choice,
// for as long as a test needs it; its log lines when it ends.

#include <string>
#include <vector>

#include "support/background_process.h"

namespace isp::test {

class PermitStation {
 public:
  explicit PermitStation(const std::vector<std::string>& options) : process_(Arguments(options)) {
    // "isp-permitd listening on 127.0.0.1:PORT"
    const std::string& first = process_.FirstLine();
    const auto colon = first.rfind(':');
    if (colon != std::string::npos) port_ = std::stoi(first.substr(colon + 1));
  }

  int Port() const { return port_; }

  // Ends the station; its log lines, one per request.
  std::string Stop() { return process_.Stop(); }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& options) {
    std::vector<std::string> args = {ISP_PERMITD_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("127.0.0.1");
    args.push_back("0");
    return args;
  }

  BackgroundProcess process_;
  int port_ = 0;
};

// How often `what` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace isp::test
