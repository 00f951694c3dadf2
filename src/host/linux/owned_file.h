// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files the tool writes on its own account (the run log, the trace, a
// package's output) are never reached through a symbolic link, never a FIFO
// or a device, and never a file or folder that someone else controls: a
// planted link or FIFO would otherwise make it append to a file of the
// planter's choice or wait for a reader for ever.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace isp {

// Why a file of this mode (as lstat gives it) is not taken as a regular file.
std::string NotRegularReason(mode_t mode);

// A descriptor, or -1 and a reason a person can read.
struct OwnedOpen {
  int fd = -1;
  std::string error;
};

// Makes `folder` (mode 0700) when it is missing and opens it without
// following a link. Refused: a link, anything but a folder, a folder owned by
// another user (root's excepted), or one that its group or others can write.
OwnedOpen OpenOwnedFolder(const std::filesystem::path& folder);

// Opens `name` in the folder `folderFd` for appending (made with `createMode`
// when missing) without following a link and without waiting for a FIFO's
// reader. Refused: anything but a regular file, or one another user owns.
OwnedOpen OpenOwnedForAppend(int folderFd, const std::string& name, mode_t createMode);

}  // namespace isp
