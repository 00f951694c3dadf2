// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/owned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace isp {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr uid_t kRoot = 0;

OwnedOpen Refused(int fd, std::string why) {
  if (fd >= 0) ::close(fd);
  return {-1, std::move(why)};
}

std::string OwnerReason(uid_t owner) { return "it belongs to user " + std::to_string(owner) + ", not to this one"; }

}  // namespace

std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISLNK(mode)) return "it is a symbolic link; neither it nor what it points to is replaced";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "it is a character device, not a regular file";
  if (S_ISBLK(mode)) return "it is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

OwnedOpen OpenOwnedFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return Refused(-1, std::strerror(errno));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.c_str(), &link) == 0 && !S_ISDIR(link.st_mode)) {
      return Refused(-1, NotRegularReason(link.st_mode));
    }
    return Refused(-1, std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refused(fd, std::strerror(errno));
  if (info.st_uid != ::geteuid() && info.st_uid != kRoot) return Refused(fd, OwnerReason(info.st_uid));
  if ((info.st_mode & kWritableByOthers) != 0) {
    return Refused(fd, "others than its owner can write it (chmod 700 makes it the owner's alone)");
  }
  return {fd, {}};
}

OwnedOpen OpenOwnedForAppend(int folderFd, const std::string& name, mode_t createMode) {
  const int fd = ::openat(folderFd, name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, createMode);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    // A link gives ELOOP, a FIFO without a reader ENXIO: say what stands there.
    if (::fstatat(folderFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(link.st_mode)) {
      return Refused(-1, NotRegularReason(link.st_mode));
    }
    return Refused(-1, std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refused(fd, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refused(fd, NotRegularReason(info.st_mode));
  if (info.st_uid != ::geteuid()) return Refused(fd, OwnerReason(info.st_uid));
  return {fd, {}};
}

}  // namespace isp
