// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/exit_code.h"

#include "common/text_format.h"

namespace isp {

int ProcessExitStatus(int32_t exitCode) { return ExitResultClass(exitCode); }

std::string ExitCodeLine(int32_t exitCode) { return "exit code " + DecimalText(exitCode, 0); }

}  // namespace isp
