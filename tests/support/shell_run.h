// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Running the built programs as a script does: a shell command's standard
// output and exit status.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace isp::test {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
};

// `text` as one word for the shell.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell line as it is and gathers its standard output.
inline ProcessResult RunShellLine(const std::string& line) {
  ProcessResult result;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Runs `command` with its standard error discarded.
inline ProcessResult RunShell(const std::string& command) { return RunShellLine(command + " 2>/dev/null"); }

inline std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const auto at = trimmed.rfind('\n');
  return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

}  // namespace isp::test
