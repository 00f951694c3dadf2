// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host of a run without a screen: waits poll the port and the other back
// ends' descriptors directly, as LinuxHost does, and Qt's own events (its
// timers, deferred work) are looked for only now and then. Nobody sees the
// widgets, so nothing needs Qt's loop at the pace of the port's input, and a
// wait costs no timer or notifier set-up in the event loop.

#include <cstdint>

#include "host/linux/linux_host.h"

namespace isp {

// Qt's events wait at most this long for a look; the keep-alive timer (500 ms)
// still fires in time.
inline constexpr uint32_t kHeadlessEventLookEveryMs = 100;

class HeadlessHost : public LinuxHost {
 public:
  explicit HeadlessHost(uint32_t eventLookEveryMs = kHeadlessEventLookEveryMs);

  // How often Qt's event loop ran from ProcessEvents.
  uint64_t EventLooks() const { return eventLooks_; }

 private:
  void LookForEvents();

  uint32_t eventLookEveryMs_;
  bool lookedOnce_ = false;
  uint32_t lastLookMs_ = 0;
  uint64_t eventLooks_ = 0;
};

}  // namespace isp
