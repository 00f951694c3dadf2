// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The lock files other serial programs (minicom, picocom, cu) keep beside
// their flock: LCK..<device name> in the lock folder, holding the PID of the
// process that uses the port, as ten ASCII digits and a newline. A lock of a
// live process makes the port busy; one of a process that is gone is stale
// and removed. A lock file is outside input: it is read with care, and its
// PID is only ever asked whether it lives.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace isp {

inline constexpr std::string_view kLockFolderVariable = "ISP_LOCK_DIR";

// The lock folder: `setting` (ISP_LOCK_DIR) when given, else /run/lock, else
// /var/lock; empty when none of the defaults exists (no locks are kept then).
std::filesystem::path LockFolderFrom(const char* setting);

// The PID a lock file's text names: blanks, 1 to 10 digits, then the end or
// a blank and anything (minicom adds its name and the user), or exactly four
// bytes of a binary PID (older programs). None for anything else, for 0 and
// for a number above the kernel's PID limit.
std::optional<pid_t> ParseLockPid(std::string_view content);

// "LCK..ttyUSB0" for /dev/ttyUSB0 and every link to it.
std::string LockFileName(const std::filesystem::path& device);

class UucpLock {
 public:
  // No folder: Acquire always succeeds and nothing is written.
  explicit UucpLock(std::filesystem::path folder = {});
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock of the device at `device` (a path or a link to it). False
  // when a live process holds it or a stale lock cannot be removed; `problem`
  // then says so for a person ("busy: ..."). A folder this user may not
  // write in leaves the port unlocked here (the flock still holds) unless a
  // live process's lock is found in it.
  bool Acquire(const std::filesystem::path& device, std::string& problem);
  // Removes the lock file if it still names this process.
  void Release();
  bool Held() const { return !held_.empty(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path held_;
  int slot_ = -1;  // in the list the signal handler clears
};

// The live process whose lock file in `folder` holds `device`; none when no
// such lock is there (or it is stale). Reads only.
std::optional<pid_t> LiveLockHolder(const std::filesystem::path& folder, const std::filesystem::path& device);

// Removes every lock file this process holds. Safe in a signal handler.
void ReleaseHeldLocksFromSignal();

}  // namespace isp
