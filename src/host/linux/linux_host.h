// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host seam in real time without a window system: the steady clock,
// poll() on the open serial port and on a wake-up descriptor, and a hook for
// whatever event loop the program runs.

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "host/host.h"
#include "host/linux/descriptor_watch.h"

namespace isp {

class LinuxSerialDevice;

class LinuxHost : public Host, public DescriptorWatch {
 public:
  LinuxHost();
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  uint32_t TickCount() override;
  void ProcessEvents() override;
  void WaitForActivity(uint32_t maxMs) override;
  void Sleep(uint32_t ms) override;
  void SleepAtNextWait(uint32_t us) override { sleepAtNextWaitUs_ = us; }
  uint32_t Random(uint32_t range) override;

  // Runs inside ProcessEvents (the program's own event handling); none by default.
  void SetEventHook(std::function<void()> hook);

  // The port whose input ends a wait (nullptr: none). A port that hangs up
  // during a wait is marked gone and no longer watched.
  void WatchPort(LinuxSerialDevice* port);

  void WatchDescriptor(int fd, short events) override;
  void UnwatchDescriptor(int fd) override;

  // Ends the current or the next wait. Safe from any thread and from a
  // signal handler.
  void Wake() override;
  bool TakeReadiness(int fd) override;

 private:
  int wakeFd_ = -1;
  LinuxSerialDevice* port_ = nullptr;
  std::vector<pollfd> others_;
  std::vector<pollfd> pollList_;  // a wait's list, kept between waits
  uint32_t sleepAtNextWaitUs_ = 0;
  std::set<int> ready_;  // watched descriptors found ready since asked
  std::function<void()> eventHook_;
};

}  // namespace isp
