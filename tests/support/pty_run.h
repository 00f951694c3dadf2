// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a shell line with a pseudo-terminal as its standard output, as a
// technician's terminal would be, and gathers everything it drew there.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>

#include "support/shell_run.h"

namespace isp::test {

// The terminal is `columns` wide. Standard input and standard error stay
// those of the test (standard error discarded).
inline ProcessResult RunOnTerminal(const std::string& line, unsigned short columns = 120) {
  ProcessResult result;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = columns;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    // Only standard output is the terminal, as in `isp ... 2>log`.
    execl("/bin/sh", "sh", "-c", (line + " 2>/dev/null </dev/null").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n <= 0) break;  // EIO once the child's side is closed
    result.out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  close(master);
  int raw = 0;
  waitpid(child, &raw, 0);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

}  // namespace isp::test
