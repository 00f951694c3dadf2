// SPDX-License-Identifier: GPL-2.0-or-later
// What ends a wait besides its answer, its time-out and Stop: the deadline of
// an unattended run (once it has passed, the run stops as if the operator had
// pressed Stop, at every pump step anew), and a port that hung up under a wait
// without a time limit.

#include "link/wait_ends.h"

#include <string>

namespace isp {
namespace {

constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

void WaitEnds::ArmDeadline(uint32_t seconds) {
  deadline_ = Deadline{true, false, false, seconds, host_.TickCount()};
}

void WaitEnds::EnforceDeadline() {
  if (!deadline_.armed) return;
  if (!deadline_.passed) {
    // The tick count wraps after 49 days; a deadline is far shorter.
    if (host_.TickCount() - deadline_.startTick < uint64_t{deadline_.seconds} * kMsPerSecond) return;
    deadline_.passed = true;
    deadline_.reached = state_.IspReached;
    status_.Add("Deadline of " + std::to_string(deadline_.seconds) + " s passed while waiting for " +
                (waitingFor_.empty() ? std::string("the device") : waitingFor_));
  }
  state_.Countdown = 0;
  state_.StopRequest = true;
  state_.UserStop = true;
}

void WaitEnds::EnforceHangUp(PortComponent& port) {
  // A wait with a time limit ends by itself; one without would wait for ever.
  if (!hangUpEndsWait_ || state_.Countdown != 0 || !port.HungUp()) return;
  if (port.FirstHangUpNotice()) {
    status_.Add("The port hung up while waiting for " +
                (waitingFor_.empty() ? std::string("the device") : waitingFor_));
  }
  state_.StopRequest = true;
  state_.UserStop = true;
}

}  // namespace isp
