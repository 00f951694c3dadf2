#pragma once
// The host seam in the window: the monotonic clock, Qt's event loop, and waits
// that sleep in the event loop until the open serial port has input, an event
// arrives, or the bound passes.

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <map>
#include <memory>
#include <utility>

#include "host/host.h"
#include "host/linux/descriptor_watch.h"

namespace isp {

class LinuxSerialDevice;

class QtHost : public Host, public DescriptorWatch {
 public:
  QtHost() { clock_.start(); }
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

 private:
  QElapsedTimer clock_;
  LinuxSerialDevice* port_ = nullptr;
  // One read and one write notifier per watched descriptor; a notifier that
  // fired rests until the next wait, so input left unread cannot spin a wait.
  std::map<int, std::pair<std::unique_ptr<QSocketNotifier>, std::unique_ptr<QSocketNotifier>>> others_;
};

}  // namespace isp
