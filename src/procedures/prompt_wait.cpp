// SPDX-License-Identifier: GPL-2.0-or-later
#include "procedures/prompt_wait.h"

namespace isp {

bool AwaitPrompt(Link& link, uint32_t ms, PromptLimit limit, uint8_t* last) {
  CycleState& state = link.State();
  state.Countdown = ms;
  while (!state.StopRequest) {
    link.PumpStepForInput();  // only the prompt or the countdown ends it
    uint8_t b = 0;
    while (link.ReceiveByteInStep(b)) {
      if (last) *last = b;
      if (b == kIspPrompt) return true;
    }
    if (limit == PromptLimit::Returns && link.TimedOut()) return false;
  }
  return false;
}

std::vector<uint8_t> ReceiveUpTo(Link& link, std::size_t count, uint32_t ms) {
  CycleState& state = link.State();
  state.Countdown = ms;
  std::vector<uint8_t> bytes;
  while (bytes.size() < count && !link.TimedOut() && !state.StopRequest) {
    link.PumpStep();
    uint8_t b = 0;
    while (bytes.size() < count && link.ReceiveByteInStep(b)) bytes.push_back(b);
  }
  return bytes;
}

void PumpFor(Link& link, Host& host, uint32_t ms) {
  // The wait is measured on the host's clock; a countdown left running by an
  // earlier command must not end it as a time-out.
  link.State().Countdown = 0;
  const uint32_t start = host.TickCount();
  while (host.TickCount() - start < ms && !link.State().StopRequest) {
    link.PumpStep();
    uint8_t discarded = 0;
    while (link.ReceiveByteInStep(discarded)) {
    }
  }
}

}  // namespace isp
