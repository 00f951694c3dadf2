// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/option_checks.h"

#include <algorithm>
#include <string_view>

#include "host/linux/serial_port_names.h"

namespace isp {
namespace {

constexpr std::string_view kAutomaticRun = "needs an automatic run (a port and a mode word)";

// The words that make a run write what the check must leave alone.
bool WritesSomething(const std::string& arg) { return arg.starts_with("REG=") || arg.starts_with("SetSN"); }

}  // namespace

std::string PortOptionProblem(const std::string& port, const std::filesystem::path& aliasDir,
                              const CommandLine& positional) {
  if (positional.portValid) {
    return "--port " + port + " and the port number " + std::to_string(positional.port) +
           " both name a port: give one";
  }
  if (ResolvePortPath(port, aliasDir).empty()) {
    return "--port \"" + port + "\" is no port: give a device path (/dev/ttyUSB0, /dev/serial/by-id/...) "
           "or a name COMn";
  }
  return {};
}

std::string AutomaticOnlyProblem(const DashOptions& options, const CommandLine& line,
                                 const std::vector<std::string>& args) {
  if (options.check && !line.AutoMode) return "--check " + std::string(kAutomaticRun);
  if (options.package && !line.AutoMode) return "--package " + std::string(kAutomaticRun);
  if (options.check && line.RestoreDefaults) {
    return "--check changes nothing in the device, so it takes no AUTODEFAULT or FULLAUTODEFAULT";
  }
  if (options.check && std::any_of(args.begin(), args.end(), WritesSomething)) {
    return "--check changes nothing in the device, so it takes no REG=... or SetSN";
  }
  return {};
}

}  // namespace isp
