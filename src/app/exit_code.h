// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How the cycle's exit code reaches a calling script: the process exit status
// carries the result class, and automatic runs print the full value (with the
// region letter in its second byte) as their last line of standard output.

#include <cstdint>
#include <string>

#include "state/cycle_state.h"  // ExitResult, ExitCodeWithRegion, ExitResultClass

namespace isp {

// The process exit status: the low byte of the exit code (the result class).
int ProcessExitStatus(int32_t exitCode);

// "exit code <decimal>", the last line of an automatic run.
std::string ExitCodeLine(int32_t exitCode);

}  // namespace isp
