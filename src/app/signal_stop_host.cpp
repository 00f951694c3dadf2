// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/signal_stop_host.h"

#include <poll.h>

namespace isp {

SignalStopHost::SignalStopHost(Host& inner, StopSignals& signals, DescriptorWatch* watch,
                               std::function<void(int)> onSignal)
    : inner_(inner), signals_(signals), watch_(watch), onSignal_(std::move(onSignal)) {
  if (watch_ != nullptr && signals_.Descriptor() >= 0) watch_->WatchDescriptor(signals_.Descriptor(), POLLIN);
}

SignalStopHost::~SignalStopHost() {
  if (watch_ != nullptr && !drained_ && signals_.Descriptor() >= 0) watch_->UnwatchDescriptor(signals_.Descriptor());
}

void SignalStopHost::ProcessEvents() {
  inner_.ProcessEvents();
  Look();
}

bool SignalStopHost::Look() {
  const int number = signals_.First();
  if (number == 0) return false;
  if (!drained_) {
    // The pipe has served its purpose: a second signal ends the process in
    // its handler, so nothing more needs waking.
    drained_ = true;
    signals_.Drain();
    if (watch_ != nullptr) watch_->UnwatchDescriptor(signals_.Descriptor());
  }
  if (onSignal_) onSignal_(number);
  return true;
}

}  // namespace isp
