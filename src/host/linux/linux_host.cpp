// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/linux_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "host/linux/linux_serial_device.h"

namespace isp {
namespace {

using Clock = std::chrono::steady_clock;

// Where the other back ends' descriptors begin in a wait's poll list.
constexpr std::size_t kFirstOther = 2;

// Rounds up: with 0.3 ms left poll gets 1, where rounding down would give 0 and end the wait
// early.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A sleep through a reply is paced in microseconds; the thread's default timer
// slack (50 us a wait) would add itself to every reply slept through.
constexpr unsigned long kSleepTimerSlackNs = 1000;

void NarrowTimerSlackOnce() {
  static thread_local const bool narrowed = ::prctl(PR_SET_TIMERSLACK, kSleepTimerSlackNs, 0UL, 0UL, 0UL) == 0;
  (void)narrowed;
}

// The challenge to the permission service and the pass's random value are
// drawn here: each draw comes from the kernel's random source, so none
// follows from an earlier one.
uint32_t KernelRandomWord() {
  uint32_t word = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&word);
  std::size_t got = 0;
  while (got < sizeof word) {
    const ssize_t n = ::getrandom(bytes + got, sizeof word - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // A kernel without the call: the library's device reads the same pool.
      return std::random_device{}();
    }
  }
  return word;
}

}  // namespace

LinuxHost::LinuxHost() {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

LinuxHost::~LinuxHost() { ::close(wakeFd_); }

uint32_t LinuxHost::TickCount() {
  const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::now().time_since_epoch());
  return static_cast<uint32_t>(sinceStart.count());
}

void LinuxHost::ProcessEvents() {
  if (eventHook_) eventHook_();
}

void LinuxHost::WaitForActivity(uint32_t maxMs) {
  if (sleepAtNextWaitUs_ != 0) {
    // With 3500 us asked for and maxMs 2 the sleep is 2000 us. The product is taken in 64 bits
    // because a large bound would wrap in 32.
    const uint64_t us = std::min<uint64_t>(sleepAtNextWaitUs_, uint64_t{maxMs} * 1000);
    sleepAtNextWaitUs_ = 0;
    NarrowTimerSlackOnce();
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    // The wake-up, the port, then the other back ends' descriptors. The list
    // keeps its memory from wait to wait.
    std::vector<pollfd>& watched = pollList_;
    watched.assign({{wakeFd_, POLLIN, 0}, {-1, POLLIN, 0}});
    if (port_ != nullptr) watched[1].fd = port_->Descriptor();  // -1 is skipped by poll
    watched.insert(watched.end(), others_.begin(), others_.end());
    const int ready = ::poll(watched.data(), watched.size(), MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) {
      if (Clock::now() >= deadline) return;
      continue;
    }
    if (ready <= 0) return;
    if ((watched[0].revents & POLLIN) != 0) {
      // Reading resets the counter, so several wakes count as one; left unread, it would end each
      // later wait at once.
      uint64_t count = 0;
      (void)!::read(wakeFd_, &count, sizeof count);
    }
    // Without a port the slot keeps descriptor -1 and poll sets its revents to 0, so port_ is not
    // touched when null.
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) port_->NoteHangUp();
    for (std::size_t i = kFirstOther; i < watched.size(); ++i) {
      if (watched[i].revents != 0) ready_.insert(watched[i].fd);
    }
    return;
  }
}

void LinuxHost::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t LinuxHost::Random(uint32_t range) {
  if (range == 0) return 0;
  // A word at or above the last whole multiple of the range is drawn again,
  // so that every value of the range is equally likely.
  const uint64_t words = uint64_t{1} << 32;
  const uint64_t acceptedBelow = words - words % range;
  for (;;) {
    const uint32_t word = KernelRandomWord();
    if (word < acceptedBelow) return word % range;
  }
}

void LinuxHost::SetEventHook(std::function<void()> hook) { eventHook_ = std::move(hook); }

void LinuxHost::WatchPort(LinuxSerialDevice* port) { port_ = port; }

void LinuxHost::WatchDescriptor(int fd, short events) {
  // Dropping the old entry first avoids two poll entries for one descriptor and forgets readiness
  // noted under the old events.
  UnwatchDescriptor(fd);
  others_.push_back({fd, events, 0});
}

void LinuxHost::UnwatchDescriptor(int fd) {
  std::erase_if(others_, [fd](const pollfd& p) { return p.fd == fd; });
  ready_.erase(fd);
}

bool LinuxHost::TakeReadiness(int fd) { return ready_.erase(fd) > 0; }

void LinuxHost::Wake() {
  const uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

}  // namespace isp
