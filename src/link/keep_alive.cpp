// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/keep_alive.h"

#include <array>

namespace isp {

void KeepAliveTick(Link& link, Host& host) {
  CycleState& state = link.State();
  if (state.KeepAliveTicks == 0) return;
  --state.KeepAliveTicks;
  if (state.KeepAliveTicks != 0) return;
  state.KeepAliveTicks = kKeepAliveRearm;
  state.Countdown = 0;
  static constexpr std::array<uint8_t, 1> kIdentify = {'Y'};
  link.SendCommand(kIdentify);
  // Take the answer off the line so the cycle does not read it as its own.
  const uint16_t start = static_cast<uint16_t>(host.TickCount());
  while (static_cast<uint16_t>(static_cast<uint16_t>(host.TickCount()) - start) <
         kKeepAliveListenMs) {
    link.PumpStep();
    uint8_t discarded = 0;
    while (link.ReceiveByteInStep(discarded)) {
    }
  }
}

}  // namespace isp
