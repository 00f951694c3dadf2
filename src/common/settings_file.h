// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Small settings files named from outside (the shared values, the service
// marker): only a regular file is opened, so a FIFO or a device node never
// blocks the program or feeds it without end, and only up to a size limit.

#include <cstddef>
#include <string>

namespace isp {

struct SettingsFileRead {
  bool ok = false;
  std::string content;
  std::string error;  // why it was refused: "cannot be read", "is not a regular file", ...
};

// Reads the whole file when it is a regular file of at most `limit` bytes.
SettingsFileRead ReadSettingsFile(const std::string& path, std::size_t limit);

}  // namespace isp
