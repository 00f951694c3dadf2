// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// isp-devsim's command line read as the program reads it, COMn aliases going
// to /dev.

#include <string>
#include <vector>

#include "sim/devsim_options.h"

namespace isp::sim {

inline DevsimSettings ParseDevsim(const std::vector<std::string>& args) { return ParseDevsimArguments(args, "/dev"); }

}  // namespace isp::sim
