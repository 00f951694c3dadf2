// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

#include "host/linux/owned_file.h"

namespace isp {
namespace {

constexpr mode_t kFileMode = 0600;
// The folder lock is only ever held for one line's write: a lock that stays
// taken past this is someone else's, and no line waits for it.
constexpr int kLockAttempts = 10;
constexpr auto kLockRetryPause = std::chrono::microseconds(500);

// Holds the folder lock for one line, when it can be had at once or within
// a few short retries.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    for (int attempt = 0; fd_ >= 0 && attempt < kLockAttempts; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      std::this_thread::sleep_for(kLockRetryPause);
    }
  }
  ~FolderLock() {
    if (held_) (void)::flock(fd_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

bool IsAbsoluteFolder(const char* text) { return text != nullptr && text[0] == '/'; }

std::string Generation(const std::string& name, int n) { return name + "." + std::to_string(n); }

}  // namespace

std::filesystem::path StateFolder(const char* xdgStateHome, const char* home) {
  // A relative XDG_STATE_HOME is invalid and ignored.
  if (IsAbsoluteFolder(xdgStateHome)) return std::filesystem::path(xdgStateHome) / "isp";
  if (IsAbsoluteFolder(home)) return std::filesystem::path(home) / ".local" / "state" / "isp";
  return {};
}

LogFile::LogFile(std::filesystem::path path, uint64_t limit, int kept, std::ostream& warnings)
    : path_(std::move(path)), name_(path_.filename().string()), limit_(limit), kept_(kept), warnings_(warnings) {}

LogFile::~LogFile() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

void LogFile::Fail(std::string_view what, const std::filesystem::path& subject, std::string_view why) {
  failed_ = true;
  warnings_ << "isp: warning: " << what << ' ' << subject.string() << ": " << why
            << "; the run goes on without it\n";
}

bool LogFile::Prepare() {
  if (prepared_) return true;
  prepared_ = true;
  OwnedOpen folder = OpenOwnedFolder(path_.parent_path());
  if (folder.fd < 0) {
    Fail("cannot use the folder", path_.parent_path(), folder.error);
    return false;
  }
  folderFd_ = folder.fd;
  return true;
}

void LogFile::Rotate() {
  for (int n = kept_; n > 1; --n) {
    (void)::renameat(folderFd_, Generation(name_, n - 1).c_str(), folderFd_, Generation(name_, n).c_str());
  }
  if (kept_ > 0) {
    (void)::renameat(folderFd_, name_.c_str(), folderFd_, Generation(name_, 1).c_str());
  } else {
    (void)::unlinkat(folderFd_, name_.c_str(), 0);
  }
}

int LogFile::Open() {
  OwnedOpen file = OpenOwnedForAppend(folderFd_, name_, kFileMode);
  if (file.fd < 0) Fail("cannot open", path_, file.error);
  return file.fd;
}

bool LogFile::Append(std::string_view line) {
  if (failed_ || !Prepare()) return false;
  std::string record(line);
  record += '\n';
  FolderLock lock(folderFd_);
  if (!lock.Held() && !lockWarned_) {
    lockWarned_ = true;
    warnings_ << "isp: warning: the lock of " << path_.parent_path().string()
              << " is held elsewhere; lines go out without it\n";
  }
  int fd = Open();
  if (fd < 0) return false;
  struct stat info {};
  // Only the holder of the lock rotates, so two processes never rotate at once.
  if (lock.Held() && ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) >= limit_) {
    ::close(fd);
    Rotate();
    fd = Open();
    if (fd < 0) return false;
  }
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : ENOSPC;
    ::close(fd);
    Fail("cannot write", path_, std::strerror(error));
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace isp
