// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "host/linux/uucp_lock.h"

namespace isp {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// The usual status of a process ended by a signal.
constexpr int kSignalExitBase = 128;

volatile sig_atomic_t gFirstSignal = 0;
int gWriteFd = -1;

void OnStopSignal(int number) {
  if (gFirstSignal != 0) {
    // The operator insists: nothing more of the run, but no lock left behind.
    ReleaseHeldLocksFromSignal();
    _exit(kSignalExitBase + number);
  }
  gFirstSignal = number;
  const int saved = errno;
  const char byte = static_cast<char>(number);
  (void)!::write(gWriteFd, &byte, 1);
  errno = saved;
}

bool MakePipe(int& readEnd, int& writeEnd) {
  static int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  readEnd = ends[0];
  writeEnd = ends[1];
  return true;
}

}  // namespace

StopSignals::StopSignals() {
  if (!MakePipe(readFd_, gWriteFd)) return;
  gFirstSignal = 0;
  for (int number : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A stop signal arriving inside the handler waits for it to return.
    for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    (void)::sigaction(number, &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (int number : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == OnStopSignal) {
      (void)::signal(number, SIG_DFL);
    }
  }
  if (readFd_ >= 0) ::close(readFd_);
  if (gWriteFd >= 0) ::close(gWriteFd);
  gWriteFd = -1;
}

int StopSignals::First() const { return gFirstSignal; }

void StopSignals::Drain() {
  char buffer[16];
  while (readFd_ >= 0 && ::read(readFd_, buffer, sizeof buffer) > 0) {
  }
}

std::string SignalName(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(number);
  }
}

}  // namespace isp
