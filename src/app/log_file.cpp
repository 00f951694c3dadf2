// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace isp {
namespace {

constexpr mode_t kFileMode = 0644;

// Holds the folder lock for one line.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

bool IsAbsoluteFolder(const char* text) { return text != nullptr && text[0] == '/'; }

std::filesystem::path Generation(const std::filesystem::path& path, int n) {
  return std::filesystem::path(path.string() + "." + std::to_string(n));
}

}  // namespace

std::filesystem::path StateFolder(const char* xdgStateHome, const char* home) {
  // A relative XDG_STATE_HOME is invalid and ignored.
  if (IsAbsoluteFolder(xdgStateHome)) return std::filesystem::path(xdgStateHome) / "isp";
  if (IsAbsoluteFolder(home)) return std::filesystem::path(home) / ".local" / "state" / "isp";
  return {};
}

LogFile::LogFile(std::filesystem::path path, uint64_t limit, int kept, std::ostream& warnings)
    : path_(std::move(path)), limit_(limit), kept_(kept), warnings_(warnings) {}

LogFile::~LogFile() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

void LogFile::Fail(std::string_view what, int error) {
  failed_ = true;
  warnings_ << "isp: warning: " << what << ' ' << path_.string() << ": " << std::strerror(error)
            << "; the run goes on without it\n";
}

bool LogFile::Prepare() {
  if (prepared_) return true;
  prepared_ = true;
  const std::filesystem::path folder = path_.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    Fail("cannot make the folder of", ec.value());
    return false;
  }
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    Fail("cannot open the folder of", errno);
    return false;
  }
  return true;
}

void LogFile::Rotate() {
  std::error_code ignored;
  for (int n = kept_; n > 1; --n) std::filesystem::rename(Generation(path_, n - 1), Generation(path_, n), ignored);
  if (kept_ > 0) {
    std::filesystem::rename(path_, Generation(path_, 1), ignored);
  } else {
    std::filesystem::remove(path_, ignored);
  }
}

bool LogFile::Append(std::string_view line) {
  if (failed_ || !Prepare()) return false;
  std::string record(line);
  record += '\n';
  FolderLock lock(folderFd_);
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
  if (fd < 0) {
    Fail("cannot open", errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) >= limit_) {
    ::close(fd);
    Rotate();
    fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
    if (fd < 0) {
      Fail("cannot open", errno);
      return false;
    }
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
    Fail("cannot write", error);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace isp
