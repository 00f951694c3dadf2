// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The waits of the entry routes: for the boot loader's prompt "?", and for a
// fixed number of received bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"

namespace isp {

// How a prompt wait treats its time limit.
enum class PromptLimit {
  Stops,    // the expiry sets StopRequest, as every countdown does
  Returns,  // the wait also ends when Countdown falls below 200; no stop then
};

// Sets Countdown to `ms` (0: no limit) and takes bytes until "?" arrives or a
// stop is requested. True when "?" arrived. `last`, when given, gets the last
// byte received (unchanged when none came).
bool AwaitPrompt(Link& link, uint32_t ms, PromptLimit limit = PromptLimit::Stops, uint8_t* last = nullptr);

// Sets Countdown to `ms` and takes up to `count` bytes, until they are all in,
// the wait times out (Countdown below 200) or a stop is requested.
std::vector<uint8_t> ReceiveUpTo(Link& link, std::size_t count, uint32_t ms);

// Pumps for `ms` on the host's clock, discarding what arrives; ends early on
// a stop. Countdown is set to 0 (no limit) for the wait.
void PumpFor(Link& link, Host& host, uint32_t ms);

}  // namespace isp
