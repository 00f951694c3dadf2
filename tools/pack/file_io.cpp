// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "host/linux/owned_file.h"

namespace isp::pack {
namespace {

// Names for a temporary file are drawn again when one is taken.
constexpr int kTemporaryNameAttempts = 16;
constexpr std::size_t kReadChunk = 64 * 1024;

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted = "\"";
  quoted += path.string();
  quoted += '"';
  return quoted;
}

std::string Reason(int error) { return error == ENOENT ? "no such file" : std::strerror(error); }

std::string KindOf(mode_t mode) { return NotRegularReason(mode); }

std::string TooLarge(std::uintmax_t limit) { return "it is larger than " + std::to_string(limit) + " bytes"; }

// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's own error (a delayed write may fail here).
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// errno of the first failing write, or 0.
int WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A new file beside the target, made by us alone (never an existing name or a link).
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temp) {
  std::random_device entropy;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
    temp = path;
    temp += ".tmp-" + std::to_string(entropy());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
  }
  errno = error;
  return -1;
}

// The folder's entry for the new name reaches the disk too; a failure here
// leaves a complete file, so it is not reported.
void SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                                  std::uintmax_t limit) {
  auto failed = [&](const std::string& why) {
    error = "cannot read " + Quoted(path) + ": " + why;
    return std::nullopt;
  };
  // Look before opening: opening a device may already do something.
  if (std::string refused = CheckInputPath(path, limit); !refused.empty()) {
    error = refused;
    return std::nullopt;
  }
  struct stat status {};

  // Non-blocking, in case a FIFO took the file's place since: it is refused below.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return failed(Reason(errno));
  if (::fstat(file.get(), &status) != 0) return failed(Reason(errno));
  if (!S_ISREG(status.st_mode)) return failed(KindOf(status.st_mode));

  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::vector<uint8_t> chunk(kReadChunk);
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(Reason(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read is refused at the limit too.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return failed(TooLarge(limit));
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  return bytes;
}

std::string CheckInputPath(const std::filesystem::path& path, std::uintmax_t limit) {
  struct stat status {};
  std::string why;
  if (::stat(path.c_str(), &status) != 0) {
    why = Reason(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = KindOf(status.st_mode);
  } else if (static_cast<std::uintmax_t>(status.st_size) > limit) {
    why = TooLarge(limit);
  }
  return why.empty() ? why : "cannot read " + Quoted(path) + ": " + why;
}

std::string CheckOutputPath(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return "cannot write " + Quoted(path) + ": " + std::strerror(errno);
  }
  if (S_ISREG(status.st_mode)) return {};
  return "cannot write " + Quoted(path) + ": " + KindOf(status.st_mode);
}

FileResult WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               std::optional<std::filesystem::perms> permissions) {
  if (std::string refused = CheckOutputPath(path); !refused.empty()) return {false, refused};

  std::filesystem::path temp;
  Descriptor out(CreateTemporary(path, temp));
  if (out.get() < 0) {
    const int error = errno;
    return {false, "cannot write " + Quoted(path) + ": " + (error == ENOENT ? "no such folder" : Reason(error))};
  }
  // Every failure below names the output and the failing call's reason, and
  // takes the temporary file away again.
  auto failed = [&](int error, const char* during) {
    ::unlink(temp.c_str());
    return FileResult{false, "cannot write " + Quoted(path) + ": " + std::strerror(error) + " (" + during + ")"};
  };
  if (const int error = WriteAll(out.get(), bytes)) return failed(error, "writing");
  if (permissions && ::fchmod(out.get(), static_cast<mode_t>(*permissions)) != 0) {
    return failed(errno, "setting its permissions");
  }
  if (::fsync(out.get()) != 0) return failed(errno, "flushing to disk");
  if (const int error = out.Close()) return failed(error, "closing");
  // rename never follows a link: at worst a link made meanwhile is replaced, never its target.
  if (::rename(temp.c_str(), path.c_str()) != 0) return failed(errno, "renaming into place");
  SyncFolderOf(path);
  return {true, {}};
}

}  // namespace isp::pack
