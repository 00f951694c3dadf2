// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Why a port did not open, in words an operator can act on, and what the
// system knows of a port: its stable name under /dev/serial/by-id and the USB
// identity of its adapter.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace isp {

struct SystemFolders {
  std::filesystem::path byId = "/dev/serial/by-id";
  std::filesystem::path sysClassTty = "/sys/class/tty";
  std::filesystem::path proc = "/proc";
};

// The reason for `error` (an errno of open()) on `name`, which led to `path`.
// "missing: ...", "busy: ...", "permission denied: ...", "not a terminal: ..."
// or the system's own words.
std::string OpenProblemText(const std::string& name, const std::filesystem::path& path, int error,
                            const SystemFolders& folders = {});

// The processes (other than `self`) holding `path` open: "1234 (minicom), 99 (cat)";
// empty when none can be seen.
std::string HoldersOf(const std::filesystem::path& path, const std::filesystem::path& procDir, pid_t self);

// The same as a list: each process's PID and name.
std::vector<std::pair<pid_t, std::string>> HolderList(const std::filesystem::path& path,
                                                      const std::filesystem::path& procDir, pid_t self);

// The port's stable name and its adapter's USB identity, one per line; empty
// when the system tells nothing more.
std::string PortDescriptionText(const std::filesystem::path& path, const SystemFolders& folders = {});

}  // namespace isp
