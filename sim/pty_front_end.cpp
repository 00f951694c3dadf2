// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pty_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "host/linux/terminal_settings.h"

namespace isp::sim {
namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

timespec DurationFromUs(uint64_t us) {
  return timespec{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
}

}  // namespace

PtyFrontEnd::PtyFrontEnd(LineDevice& device, PtyFrontEndOptions options)
    : device_(device), options_(std::move(options)) {
  stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopFd_ < 0) ThrowSystemError("eventfd");
  OpenTerminal();
  LinkAlias(options_.aliasName);
  device_.Attach(*this);
}

void PtyFrontEnd::OpenTerminal() {
  masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (masterFd_ < 0 || grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
    const int error = errno;
    CloseTerminal();
    errno = error;
    ThrowSystemError("pseudo-terminal");
  }
  char path[128] = {};
  if (ptsname_r(masterFd_, path, sizeof path) != 0) {
    CloseTerminal();
    ThrowSystemError("ptsname");
  }
  terminalPath_ = path;
  // Holding the tool's end open keeps the terminal alive between the tool's
  // sessions, lets us read the rate it sets, and is opened before the tool can
  // claim the terminal for itself.
  terminalFd_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminalFd_ < 0 || !ApplyTermiosFlags(terminalFd_, BuildTermiosFlags(deviceSettings_))) {
    CloseTerminal();
    ThrowSystemError("open " + terminalPath_);
  }
}

void PtyFrontEnd::LinkAlias(const std::string& name) {
  if (options_.aliasDir.empty() || name.empty()) return;
  aliasPath_ = options_.aliasDir / name;
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(aliasPath_, error))) {
    std::filesystem::remove(aliasPath_, error);  // left over from an earlier run
  }
  std::filesystem::create_symlink(terminalPath_, aliasPath_, error);
  if (error) {
    aliasPath_.clear();
    CloseTerminal();
    throw std::system_error(error, "link " + (options_.aliasDir / name).string());
  }
}

PtyFrontEnd::~PtyFrontEnd() {
  CloseTerminal();
  if (stopFd_ >= 0) ::close(stopFd_);
}

void PtyFrontEnd::Run() {
  // Bytes are paced in microseconds; the kernel's default timer slack (50 us a
  // wait) would add itself to every byte the device hears or sends.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  while (!stopRequested_ && !unplugged_) {
    RunDueActions();
    if (stopRequested_ || unplugged_) break;
    timespec timeout{};
    timespec* timeoutOrNone = nullptr;
    if (!actions_.empty()) {
      const uint64_t dueUs = actions_.begin()->first.first;
      const uint64_t nowUs = RealNowUs();
      timeout = DurationFromUs(dueUs > nowUs ? dueUs - nowUs : 0);
      timeoutOrNone = &timeout;
    }
    pollfd watched[2] = {{masterFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int ready = ::ppoll(watched, 2, timeoutOrNone, nullptr);
    if (ready < 0 && errno != EINTR) ThrowSystemError("ppoll");
    if (ready <= 0) continue;
    if ((watched[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      (void)!::read(stopFd_, &count, sizeof count);
    }
    if ((watched[0].revents & POLLIN) != 0) {
      ReadFromTool();
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      Unplug();  // the terminal failed under us; waiting on it would spin
    }
  }
}

void PtyFrontEnd::Stop() {
  stopRequested_ = true;
  const uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
}

uint64_t PtyFrontEnd::NowUs() {
  if (inAction_) return actionDueUs_;
  return RealNowUs();
}

uint64_t PtyFrontEnd::RealNowUs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void PtyFrontEnd::Listen(SerialSettings settings) { deviceSettings_ = settings; }

void PtyFrontEnd::Send(std::span<const uint8_t> bytes) {
  if (unplugged_ || bytes.empty()) return;
  const uint64_t readyUs = toTool_.ReplyReadyUs(NowUs(), options_.turnaroundUs);
  for (const uint8_t byte : bytes) {
    const uint64_t arrivalUs = toTool_.Queue(readyUs, deviceSettings_);
    CallAt(arrivalUs, [this, byte, generation = terminalGeneration_] {
      if (masterFd_ < 0 || generation != terminalGeneration_) return;
      // The tool's queue is full when it does not read: the byte is lost.
      if (::write(masterFd_, &byte, 1) != 1) ++repliesLost_;
    });
  }
}

void PtyFrontEnd::CallAt(uint64_t timeUs, std::function<void()> action) {
  if (unplugged_) return;
  actions_.emplace(std::make_pair(timeUs, nextSequence_++), std::move(action));
}

void PtyFrontEnd::Unplug() {
  if (unplugged_) return;
  unplugged_ = true;
  actions_.clear();
  CloseTerminal();
}

void PtyFrontEnd::Vanish() {
  if (unplugged_ || away_) return;
  away_ = true;
  ++terminalGeneration_;
  CloseTerminal();
}

void PtyFrontEnd::Reappear() {
  if (unplugged_ || !away_) return;
  try {
    OpenTerminal();
    const std::string& renamed = options_.aliasNameAfterReenumeration;
    LinkAlias(renamed.empty() ? options_.aliasName : renamed);
    away_ = false;
  } catch (const std::system_error&) {
    Unplug();  // the system refused a new terminal: the device stays gone
  }
}

void PtyFrontEnd::ReadFromTool() {
  uint8_t buffer[256];
  const ssize_t count = ::read(masterFd_, buffer, sizeof buffer);
  if (count <= 0) return;
  const uint64_t nowUs = RealNowUs();
  // Parity cannot be seen on a pseudo-terminal: the device's own counts.
  const SerialSettings sent{ToolRate(), deviceSettings_.parity};
  for (ssize_t i = 0; i < count; ++i) {
    const uint8_t byte = buffer[i];
    CallAt(toDevice_.Queue(nowUs, sent), [this, byte, sent, generation = terminalGeneration_] {
      if (generation != terminalGeneration_) return;
      if (sent.baud != deviceSettings_.baud) {
        ++bytesNotHeard_;
        return;
      }
      ++bytesHeard_;
      device_.OnByte(byte);
    });
  }
}

void PtyFrontEnd::RunDueActions() {
  const uint64_t nowUs = RealNowUs();
  while (!unplugged_ && !actions_.empty() && actions_.begin()->first.first <= nowUs) {
    auto next = actions_.begin();
    // Never backwards: an action queued for a time already past runs now.
    actionDueUs_ = std::max(actionDueUs_, next->first.first);
    std::function<void()> action = std::move(next->second);
    actions_.erase(next);
    inAction_ = true;
    action();
    inAction_ = false;
  }
}

uint32_t PtyFrontEnd::ToolRate() const {
  const auto flags = ReadTermiosFlags(terminalFd_);
  return flags ? flags->ospeed : 0;
}

void PtyFrontEnd::CloseTerminal() {
  if (!aliasPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(aliasPath_, ignored);
    aliasPath_.clear();
  }
  if (masterFd_ >= 0) ::close(masterFd_);
  if (terminalFd_ >= 0) ::close(terminalFd_);
  masterFd_ = -1;
  terminalFd_ = -1;
}

}  // namespace isp::sim
