// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host of a run that a stop signal can end: every call goes to the real
// host, and once a signal has come every look for events hands it to the
// program as the operator's Stop. It is handed on at every pump step anew, so
// a step that clears a stop after a time-out cannot undo it, and a wait
// woken by the signal's pipe ends within one step.

#include <functional>

#include "host/host.h"
#include "host/linux/descriptor_watch.h"
#include "host/linux/stop_signals.h"

namespace isp {

class SignalStopHost : public Host {
 public:
  // `watch` wakes the waits on the signals' pipe (null: the caller watches
  // it); `onSignal` gets the first signal's number at every look after it.
  SignalStopHost(Host& inner, StopSignals& signals, DescriptorWatch* watch, std::function<void(int)> onSignal);
  ~SignalStopHost() override;
  SignalStopHost(const SignalStopHost&) = delete;
  SignalStopHost& operator=(const SignalStopHost&) = delete;

  uint32_t TickCount() override { return inner_.TickCount(); }
  void ProcessEvents() override;
  void WaitForActivity(uint32_t maxMs) override { inner_.WaitForActivity(maxMs); }
  void Sleep(uint32_t ms) override { inner_.Sleep(ms); }
  void SleepAtNextWait(uint32_t us) override { inner_.SleepAtNextWait(us); }
  uint32_t Random(uint32_t range) override { return inner_.Random(range); }

  // Hands a signal that came on to the program; true when one had come.
  bool Look();

 private:
  Host& inner_;
  StopSignals& signals_;
  DescriptorWatch* watch_;
  std::function<void(int)> onSignal_;
  bool drained_ = false;
};

}  // namespace isp
