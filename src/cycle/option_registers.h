// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The option-register routine: memory protection and option bytes of the
// device against the package, asked only (before "the same") or put right
// (before every erase attempt).

#include "cycle/cycle.h"

namespace isp {

enum class OptionRegistersResult : int {
  NothingToCheck = 0,
  InOrder = 1,        // or a mismatch reported as "ERROR"
  NeedsUpdate = 2,    // mismatch or protection found, no answer, or a stop
  RestartPass = 3,    // option bytes written that need a restart
  RetryEntry = 4,     // protection lifted; the device restarts
};

OptionRegistersResult CheckOptionRegisters(Cycle& cycle, bool write);

}  // namespace isp
