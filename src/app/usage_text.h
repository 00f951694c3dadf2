// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What `isp --help` prints: the command line, the environment and the exit codes.

#include <string_view>

namespace isp {

std::string_view UsageText();

}  // namespace isp
