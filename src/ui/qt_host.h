// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host seam in the window: the monotonic clock, Qt's event loop, and waits
// that sleep in the event loop until the open serial port has input, an event
// arrives, or the bound passes. The port's notifier and the bound's timer are
// made once and rest between waits, so a wait costs the event loop no set-up.

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "host/host.h"
#include "host/linux/descriptor_watch.h"

namespace isp {

class LinuxSerialDevice;

class QtHost : public Host, public DescriptorWatch {
 public:
  QtHost() { clock_.start(); }
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  uint32_t TickCount() override;
  void ProcessEvents() override;
  void WaitForActivity(uint32_t maxMs) override;
  void Sleep(uint32_t ms) override;
  uint32_t Random(uint32_t range) override;

  // The port whose input ends a wait (nullptr: none). A port that hangs up
  // during a wait is marked gone and no longer watched.
  void WatchPort(LinuxSerialDevice* port) { port_ = port; }

  void WatchDescriptor(int fd, short events) override;
  void UnwatchDescriptor(int fd) override;
  void Wake() override;
  bool TakeReadiness(int fd) override;

 private:
  // Keeps the port's notifier on the port's current descriptor.
  void FollowPort();
  void PortActivated();

  QElapsedTimer clock_;
  LinuxSerialDevice* port_ = nullptr;
  int portFd_ = -1;
  std::unique_ptr<QSocketNotifier> portInput_;
  std::unique_ptr<QTimer> bound_;
  // The event loop last ran (a wait ended, a look for events) this many ns
  // into the clock; -1: not yet.
  qint64 loopRanNs_ = -1;
  // The port's read count when it last woke a wait.
  uint64_t bytesReadAtWake_ = 0;
  // One read and one write notifier per watched descriptor; a notifier that
  // fired rests until the next wait, so input left unread cannot spin a wait.
  std::map<int, std::pair<std::unique_ptr<QSocketNotifier>, std::unique_ptr<QSocketNotifier>>> others_;
  std::set<int> ready_;  // watched descriptors whose notifier fired since asked
};

}  // namespace isp
