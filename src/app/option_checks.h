// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The "--" options that only make sense together with others: --port in
// place of a port number, --check and --package for automatic runs only.
// Each check gives the reason a command line is refused, or nothing.

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"

namespace isp {

// --port names a port when it is a name COMn, a bare device name (ttyUSB0,
// in /dev) or a path without "..": /dev/ttyUSB0, /dev/serial/by-id/...
// Refused beside a port number, which names a port too.
std::string PortOptionProblem(const std::string& port, const std::filesystem::path& aliasDir,
                              const CommandLine& positional);

// --check and --package need an automatic run; --check writes nothing, so it
// takes no DEFAULT mode, no REG=... and no SetSN.
std::string AutomaticOnlyProblem(const DashOptions& options, const CommandLine& line,
                                 const std::vector<std::string>& args);

}  // namespace isp
