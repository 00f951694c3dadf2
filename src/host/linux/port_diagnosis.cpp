// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/port_diagnosis.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/linux/system_text.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

// USB devices sit a few levels above their tty in sysfs.
constexpr int kUsbSearchDepth = 6;

// Resolving needs a path that exists; any failure gives an empty path, which callers must test
// before comparing.
fs::path Canonical(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? fs::path() : real;
}

std::string MissingText(const std::string& name, const fs::path& path) {
  std::error_code ec;
  // Opening a UNIX socket fails as a missing device would; it is there, only
  // no port.
  if (!path.empty() && fs::is_socket(fs::status(path, ec))) {
    return "not a terminal: " + path.string() + " is not a serial port (it is a socket)";
  }
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    return "missing: " + name + " leads to " + fs::read_symlink(path, ec).string() +
           ", which is not there (adapter unplugged?)";
  }
  if (path.empty()) return "missing: no such port";
  return "missing: " + path.string() + " is not there";
}

std::string ForbiddenText(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "permission denied: " + path.string();
  const std::string group = GroupName(info.st_gid);
  // Joining the group helps only if it may both read and write, and group 0 is never suggested.
  // Mode 0660 with a non-root group gets the advice; mode 0620 falls through to the text below.
  if ((info.st_mode & S_IRGRP) != 0 && (info.st_mode & S_IWGRP) != 0 && info.st_gid != 0) {
    return "permission denied: " + path.string() + " is open to the group " + group +
           "; join it (sudo usermod -aG " + group + " $USER) and log in again";
  }
  return "permission denied: " + path.string() + " (owner and group " + group +
         " only); ask for access, e.g. with the package's udev rules";
}

std::string BusyText(const fs::path& path, const SystemFolders& folders) {
  // Other users' processes may hide their descriptors, so an empty result does not mean the port
  // is free.
  const std::string holders = HoldersOf(path, folders.proc, ::getpid());
  if (!holders.empty()) return "busy: " + path.string() + " is held by process " + holders;
  return "busy: " + path.string() + " is in use by another program";
}

}  // namespace

std::string OpenProblemText(const std::string& name, const fs::path& path, int error,
                            const SystemFolders& folders) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return MissingText(name, path);
    case EACCES:
    case EPERM:
      return ForbiddenText(path);
    case EBUSY:
    case EWOULDBLOCK:
      return BusyText(path, folders);
    case ENOTTY:
      return "not a terminal: " + path.string() + " is not a serial port";
    default:
      return path.string() + ": " + std::strerror(error);
  }
}

std::string HoldersOf(const fs::path& path, const fs::path& procDir, pid_t self) {
  std::string holders;
  for (const auto& [pid, command] : HolderList(path, procDir, self)) {
    if (!holders.empty()) holders += ", ";
    holders += std::to_string(pid) + " (" + command + ")";
  }
  return holders;
}

std::vector<std::pair<pid_t, std::string>> HolderList(const fs::path& path, const fs::path& procDir, pid_t self) {
  const fs::path target = Canonical(path);
  if (target.empty()) return {};
  std::vector<std::pair<pid_t, std::string>> holders;
  std::error_code ec;
  for (const auto& process : fs::directory_iterator(procDir, ec)) {
    const std::string pidText = process.path().filename().string();
    if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pidText == std::to_string(self)) continue;
    std::error_code fdError;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      if (fs::read_symlink(fd.path(), linkError) != target || linkError) continue;
      holders.emplace_back(static_cast<pid_t>(std::stol(pidText)), ReadFirstLine(process.path() / "comm"));
      break;
    }
  }
  return holders;
}

std::string PortDescriptionText(const fs::path& path, const SystemFolders& folders) {
  const fs::path device = Canonical(path);
  if (device.empty()) return {};
  std::string text;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folders.byId, ec)) {
    if (Canonical(entry.path()) != device) continue;
    text += entry.path().string() + "\n";
  }
  // The link is resolved first because parent_path only shortens the text; from the unresolved
  // path the climb would stay within the class folder.
  fs::path node = Canonical(folders.sysClassTty / device.filename() / "device");
  // From .../1-2/1-2:1.0/ttyUSB0 the climb reaches 1-2, which has idVendor, after two steps.
  // Stopping at the first match keeps a hub further up from being reported instead.
  for (int depth = 0; depth < kUsbSearchDepth && !node.empty() && node != node.root_path(); ++depth) {
    if (fs::exists(node / "idVendor", ec)) {
      std::string usb = "USB " + ReadFirstLine(node / "idVendor") + ":" + ReadFirstLine(node / "idProduct");
      for (const char* field : {"manufacturer", "product"}) {
        const std::string value = ReadFirstLine(node / field);
        if (!value.empty()) usb += " " + value;
      }
      const std::string serial = ReadFirstLine(node / "serial");
      if (!serial.empty()) usb += ", serial " + serial;
      text += usb + "\n";
      break;
    }
    node = node.parent_path();
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace isp
