// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/uucp_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace isp {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 2> kDefaultLockFolders = {"/run/lock", "/var/lock"};
constexpr std::string_view kLockPrefix = "LCK..";
// The kernel never hands out a PID above this (PID_MAX_LIMIT on 64 bits).
constexpr long kPidLimit = 4'194'304;
constexpr std::size_t kMaxPidDigits = 10;
constexpr std::size_t kBinaryPidSize = 4;
// Enough for any lock file's first line; the rest is never read.
constexpr std::size_t kLockReadLimit = 128;
constexpr mode_t kLockMode = 0644;
// An empty lock file younger than this is another program's, still being written.
constexpr time_t kLockBeingWrittenSeconds = 5;

// The lock files of this process, for the signal handler: fixed storage, and
// a slot is marked used only after its path is written.
constexpr int kHeldSlots = 4;
char gHeldPaths[kHeldSlots][PATH_MAX];
volatile sig_atomic_t gHeldUsed[kHeldSlots];

int RegisterHeld(const fs::path& path) {
  const std::string text = path.string();
  if (text.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kHeldSlots; ++i) {
    if (gHeldUsed[i] != 0) continue;
    std::memcpy(gHeldPaths[i], text.c_str(), text.size() + 1);
    gHeldUsed[i] = 1;
    return i;
  }
  return -1;
}

bool IsRegistered(const fs::path& path) {
  const std::string text = path.string();
  for (int i = 0; i < kHeldSlots; ++i) {
    if (gHeldUsed[i] != 0 && text == gHeldPaths[i]) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The lock file's first bytes; none when it is not a regular file or cannot
// be read. A link in its place is never followed. `ageSeconds`, when given,
// gets the time since the file was last written.
std::optional<std::string> ReadLockFile(const fs::path& path, int& error, time_t* ageSeconds = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  std::string content(kLockReadLimit, '\0');
  const ssize_t count = ::read(fd, content.data(), content.size());
  ::close(fd);
  if (count < 0) {
    error = errno;
    return std::nullopt;
  }
  content.resize(static_cast<std::size_t>(count));
  if (ageSeconds != nullptr) *ageSeconds = ::time(nullptr) - info.st_mtime;
  return content;
}

bool ProcessLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

std::string CommandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? std::string("?") : name;
}

// The ASCII form, as minicom, picocom and cu write it.
std::string LockText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
  return text;
}

// A file beside the lock with this process's PID in it, to be linked into
// place; empty when the folder takes no file of ours.
fs::path WriteOwnLock(const fs::path& folder, int& error) {
  const fs::path temp = folder / ("LTMP." + std::to_string(::getpid()));
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockMode);
  if (fd < 0) {
    error = errno;
    return {};
  }
  (void)::fchmod(fd, kLockMode);  // whatever the umask, others may read it
  const std::string text = LockText(::getpid());
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    error = EIO;
    ::unlink(temp.c_str());
    return {};
  }
  return temp;
}

std::string BusyText(const fs::path& device, const fs::path& lock, pid_t pid) {
  return "busy: " + device.string() + " is held by process " + std::to_string(pid) + " (" + CommandOf(pid) +
         "), which keeps the lock file " + lock.string();
}

}  // namespace

fs::path LockFolderFrom(const char* setting) {
  if (setting != nullptr && *setting != '\0') return setting;
  std::error_code ec;
  for (const char* folder : kDefaultLockFolders) {
    if (fs::is_directory(folder, ec)) return folder;
  }
  return {};
}

std::optional<pid_t> ParseLockPid(std::string_view content) {
  std::size_t at = 0;
  while (at < content.size() && IsBlank(content[at])) ++at;
  const std::size_t digitsStart = at;
  long value = 0;
  while (at < content.size() && content[at] >= '0' && content[at] <= '9') {
    if (at - digitsStart == kMaxPidDigits) return std::nullopt;
    value = value * 10 + (content[at] - '0');
    ++at;
  }
  const bool ascii = at > digitsStart && (at == content.size() || IsBlank(content[at]));
  if (!ascii) {
    if (content.size() != kBinaryPidSize) return std::nullopt;
    int32_t binary = 0;
    std::memcpy(&binary, content.data(), sizeof binary);
    value = binary;
  }
  if (value <= 0 || value > kPidLimit) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::string LockFileName(const fs::path& device) {
  std::error_code ec;
  const fs::path real = fs::canonical(device, ec);
  return std::string(kLockPrefix) + (ec ? device : real).filename().string();
}

UucpLock::UucpLock(fs::path folder) : folder_(std::move(folder)) {}

UucpLock::~UucpLock() { Release(); }

bool UucpLock::Acquire(const fs::path& device, std::string& problem) {
  if (folder_.empty()) return true;
  const fs::path lock = folder_ / LockFileName(device);
  // The same port opened again (at another rate): the lock is kept, so no
  // other program can slip in between.
  if (!held_.empty() && held_ == lock) return true;
  Release();
  // Twice: a stale lock removed on the first round makes room for the second.
  for (int round = 0; round < 2; ++round) {
    int writeError = 0;
    const fs::path temp = WriteOwnLock(folder_, writeError);
    if (!temp.empty()) {
      const bool linked = ::link(temp.c_str(), lock.c_str()) == 0;
      const int linkError = errno;
      ::unlink(temp.c_str());
      if (linked) {
        held_ = lock;
        slot_ = RegisterHeld(lock);
        return true;
      }
      if (linkError != EEXIST) return true;  // a folder that takes no links: no lock here
    }
    int readError = 0;
    time_t age = 0;
    const std::optional<std::string> content = ReadLockFile(lock, readError, &age);
    if (!content) {
      if (readError == ENOENT && !temp.empty()) continue;  // it went away meanwhile
      if (readError == ENOENT || readError == EACCES) return true;  // nothing held, or unreadable to all
      problem = "busy: " + lock.string() + " stands where the lock file of " + device.string() +
                " belongs, and is no lock file";
      return false;
    }
    const std::optional<pid_t> pid = ParseLockPid(*content);
    if (pid && *pid == ::getpid()) {
      // Another port object of this process holds it (the port dialog's scan
      // beside the open port): the flock decides, and the lock stays theirs.
      if (IsRegistered(lock)) return true;
      held_ = lock;  // left by an earlier process of the same number
      slot_ = RegisterHeld(lock);
      return true;
    }
    if (pid && ProcessLives(*pid)) {
      problem = BusyText(device, lock, *pid);
      return false;
    }
    // Other programs create the file first and write their number after.
    if (content->empty() && age < kLockBeingWrittenSeconds) break;
    // Stale: its process is gone, or it names none. Only this user's files
    // can be removed from a shared folder.
    if (::unlink(lock.c_str()) != 0 && errno != ENOENT) {
      problem = "busy: " + lock.string() + " is a stale lock of " + device.string() +
                " that cannot be removed (" + std::strerror(errno) + "); remove it by hand";
      return false;
    }
    if (temp.empty()) return true;  // not ours to lock, but free
  }
  problem = "busy: " + device.string() + " is being locked by another program";
  return false;
}

void UucpLock::Release() {
  if (held_.empty()) return;
  int error = 0;
  const std::optional<std::string> content = ReadLockFile(held_, error);
  if (content && ParseLockPid(*content) == ::getpid()) ::unlink(held_.c_str());
  if (slot_ >= 0) gHeldUsed[slot_] = 0;
  slot_ = -1;
  held_.clear();
}

std::optional<pid_t> LiveLockHolder(const fs::path& folder, const fs::path& device) {
  if (folder.empty()) return std::nullopt;
  int error = 0;
  const std::optional<std::string> content = ReadLockFile(folder / LockFileName(device), error);
  if (!content) return std::nullopt;
  const std::optional<pid_t> pid = ParseLockPid(*content);
  if (!pid || !ProcessLives(*pid)) return std::nullopt;
  return pid;
}

void ReleaseHeldLocksFromSignal() {
  for (int i = 0; i < kHeldSlots; ++i) {
    if (gHeldUsed[i] != 0) ::unlink(gHeldPaths[i]);
  }
}

}  // namespace isp
