// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// SIGINT, SIGTERM and SIGHUP as the operator's Stop. The handler only notes
// the first signal and writes a byte to a pipe that the host's poll watches;
// the program turns it into Stop on the cycle's thread. A second signal ends
// the process at once with 128 + its number, after removing the port locks
// the process holds.

#include <string>

namespace isp {

class StopSignals {
 public:
  // Installs the handlers; a signal ignored at start (nohup) stays ignored.
  // One object per process.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal came.
  int Descriptor() const { return readFd_; }
  // The first signal's number; 0 while none came.
  int First() const;
  // Empties the pipe, so that a poll on it no longer wakes at once.
  void Drain();

 private:
  int readFd_ = -1;
};

// "SIGINT", "SIGTERM", "SIGHUP"; "signal N" for another number.
std::string SignalName(int number);

}  // namespace isp
