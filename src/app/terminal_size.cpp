// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace isp {

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::size_t StandardOutputColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace isp
