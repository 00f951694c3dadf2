// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What ends a wait besides its answer, its time-out and Stop: the deadline of
// an unattended run, and a port that hung up under a wait without a time
// limit. Both say in the status what the run was waiting for.

#include <cstdint>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/status_sink.h"
#include "link/port_component.h"
#include "state/cycle_state.h"

namespace isp {

class WaitEnds {
 public:
  WaitEnds(CycleState& state, Host& host, StatusSink& status) : state_(state), host_(host), status_(status) {}

  // From now on the run may take `seconds`.
  void ArmDeadline(uint32_t seconds);
  void DisarmDeadline() { deadline_ = {}; }
  bool DeadlinePassed() const { return deadline_.passed; }
  // The device had been brought into ISP mode when the deadline passed.
  bool DeadlinePassedAfterReach() const { return deadline_.passed && deadline_.reached; }
  void SetHangUpEndsWait(bool on) { hangUpEndsWait_ = on; }
  const std::string& WaitingFor() const { return waitingFor_; }
  void SetWaitingFor(std::string what) { waitingFor_ = std::move(what); }

  // Once the deadline has passed, stops the run as the operator's Stop does,
  // at every step anew.
  void EnforceDeadline();
  // Stops a wait without a time limit when the port hung up, where allowed.
  void EnforceHangUp(PortComponent& port);

 private:
  struct Deadline {
    bool armed = false;
    bool passed = false;
    bool reached = false;  // IspReached when it passed
    uint32_t seconds = 0;
    uint32_t startTick = 0;
  };

  CycleState& state_;
  Host& host_;
  StatusSink& status_;
  Deadline deadline_;
  std::string waitingFor_;
  bool hangUpEndsWait_ = false;
};

}  // namespace isp
