// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/linux_serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/port_diagnosis.h"
#include "host/linux/serial_port_names.h"
#include "host/linux/terminal_settings.h"

namespace isp {
namespace {

bool IsHangUpError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace

LinuxSerialDevice::LinuxSerialDevice(std::filesystem::path aliasDir,
                                     std::filesystem::path sysClassTtyDir,
                                     std::filesystem::path lockDir)
    : aliasDir_(aliasDir.empty() ? std::filesystem::path("/dev") : std::move(aliasDir)),
      sysClassTtyDir_(std::move(sysClassTtyDir)),
      lock_(std::move(lockDir)) {}

LinuxSerialDevice::~LinuxSerialDevice() { Close(); }

bool LinuxSerialDevice::Open(const std::string& name, SerialSettings settings) {
  CloseDescriptor();
  problem_.clear();
  if (settings.baud == 0) {
    problem_ = "no rate";
    lock_.Release();
    return false;
  }
  const std::filesystem::path path = ResolvePortPath(name, aliasDir_);
  if (path.empty()) {
    problem_ = OpenProblemText(name, path, ENOENT);
    lock_.Release();
    return false;
  }
  // The lock other serial programs look for comes first: one of theirs
  // makes the port busy before it is even opened.
  if (!lock_.Acquire(path, problem_)) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem_ = OpenProblemText(name, path, errno);
    lock_.Release();
    return false;
  }
  if (!isatty(fd)) {
    ::close(fd);
    lock_.Release();
    problem_ = OpenProblemText(name, path, ENOTTY);
    return false;
  }
  // Exclusive use; pseudo-terminals and privileged users may not honour it.
  (void)ioctl(fd, TIOCEXCL);
  // The advisory lock holds for everyone, the superuser too: two programs that
  // both take it never share a port.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    (void)ioctl(fd, TIOCNXCL);
    ::close(fd);
    lock_.Release();
    problem_ = OpenProblemText(name, path, EBUSY);
    return false;
  }
  if (!ApplyTermiosFlags(fd, BuildTermiosFlags(settings))) {
    (void)ioctl(fd, TIOCNXCL);
    ::close(fd);
    lock_.Release();
    problem_ = path.string() + ": the port refused its settings";
    return false;
  }
  // A freshly opened port starts with nothing received. What an earlier
  // descriptor wrote is left alone: an entry key sent just before the port is
  // reopened at the boot loader's rate may still be on its way.
  (void)tcflush(fd, TCIFLUSH);
  fd_ = fd;
  gone_ = false;
  // The driver leaves both modem lines low; whoever opens raises them.
  SetDtr(false);
  SetRts(false);
  return true;
}

std::string LinuxSerialDevice::DescribePort(const std::string& name) {
  return PortDescriptionText(ResolvePortPath(name, aliasDir_));
}

void LinuxSerialDevice::Close() {
  CloseDescriptor();
  lock_.Release();
}

void LinuxSerialDevice::CloseDescriptor() {
  if (fd_ < 0) return;
  // The exclusive flag outlives this descriptor when another one stays open.
  (void)ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  gone_ = false;
}

bool LinuxSerialDevice::IsOpen() const { return fd_ >= 0; }

std::size_t LinuxSerialDevice::Read(std::span<uint8_t> out) {
  if (fd_ < 0 || gone_ || out.empty()) return 0;
  for (;;) {
    const ssize_t count = ::read(fd_, out.data(), out.size());
    if (count > 0) {
      bytesRead_ += static_cast<uint64_t>(count);
      return static_cast<std::size_t>(count);
    }
    if (count == 0) {  // with VMIN 1 only a hung-up terminal reads 0
      gone_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (IsHangUpError(errno)) gone_ = true;
    return 0;
  }
}

bool LinuxSerialDevice::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || gone_) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) {
      if (IsHangUpError(errno)) gone_ = true;
      return false;
    }
    // The output queue is full: wait for room, but not for ever.
    pollfd waitFor{fd_, POLLOUT, 0};
    const int ready = ::poll(&waitFor, 1, static_cast<int>(kWriteStallLimit.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if ((waitFor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (waitFor.revents & POLLOUT) == 0) {
      gone_ = true;
      return false;
    }
  }
  return true;
}

void LinuxSerialDevice::SetModemLine(int line, bool on) {
  if (fd_ < 0 || gone_) return;
  // Pseudo-terminals refuse modem lines; that is no fault.
  (void)ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void LinuxSerialDevice::SetDtr(bool on) { SetModemLine(TIOCM_DTR, on); }
void LinuxSerialDevice::SetRts(bool on) { SetModemLine(TIOCM_RTS, on); }

std::vector<std::string> LinuxSerialDevice::ListPorts() {
  return ListSerialPorts(sysClassTtyDir_, aliasDir_);
}

int LinuxSerialDevice::Descriptor() const { return gone_ ? -1 : fd_; }
bool LinuxSerialDevice::IsGone() const { return fd_ >= 0 && gone_; }
void LinuxSerialDevice::NoteHangUp() {
  if (fd_ >= 0) gone_ = true;
}

}  // namespace isp
