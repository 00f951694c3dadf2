#pragma once
// The host seam in the window: the monotonic clock, Qt's event loop, and waits
// that sleep in the event loop until the open serial port has input, an event
// arrives, or the bound passes.

#include <QElapsedTimer>

#include "host/host.h"

namespace isp {

class LinuxSerialDevice;

class QtHost : public Host {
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

 private:
  QElapsedTimer clock_;
  LinuxSerialDevice* port_ = nullptr;
};

}  // namespace isp
