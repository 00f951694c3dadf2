// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The "--" options of the command line: --help, --version, --list, --json,
// --deadline and the output options (with the short forms -h, -V, -q, -v). They
// are taken out of the argument list before the port number and the mode
// word are read, so they may stand anywhere and the readers of OVERWRITE,
// "REG=..." and "SetSN..." never see them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_options.h"

namespace isp {

// A deadline is a whole number of seconds in 1..kMaxDeadlineSeconds. A day
// bounds an unattended run generously and keeps the tick arithmetic (32-bit
// milliseconds) far from its wrap.
inline constexpr uint32_t kMaxDeadlineSeconds = 86'400;

// The process exit status of a refused command line. It stands apart from the
// result classes 0..6 a script reads (the usual value for a usage error).
inline constexpr int kExitUsage = 64;

inline constexpr std::string_view kDeadlineVariable = "ISP_DEADLINE";

struct DashOptions {
  std::vector<std::string> args;          // the arguments without the "--" options
  bool help = false;                      // --help
  bool list = false;                      // --list
  bool version = false;                   // --version
  bool json = false;                      // --json: events as JSON Lines on standard output
  std::optional<uint32_t> deadlineSeconds;  // --deadline, else ISP_DEADLINE
  bool deadlineFromOption = false;          // it came from --deadline
  std::optional<std::string> port;          // --port PATH or COMn, in place of the port number
  std::optional<uint16_t> package;          // --package N: the only package an automatic run tries
  bool check = false;                       // --check: decide, restart, write nothing
  bool listPorts = false;                   // --list-ports
  OutputOptions output;                     // --progress, --color, -q, -v
  std::optional<std::string> historyUrl;    // --history-url: the factory's history server
  std::string error;                      // why the command line is refused; empty when not
};

// Takes the "--" options out of `args` (without the program name). The
// deadline comes from "--deadline N" or "--deadline=N"; without the option
// from `deadlineVariable` (the environment's ISP_DEADLINE; null or empty:
// none). An unknown "--" option, a missing value or a value that is not a
// whole number of seconds in 1..kMaxDeadlineSeconds sets `error`. A lone "--"
// ends the options: what follows is taken as it stands.
DashOptions TakeDashOptions(const std::vector<std::string>& args, const char* deadlineVariable);

// Reads a package number: decimal digits only, 1..65535. None for anything else.
std::optional<uint16_t> ParsePackageNumber(std::string_view text);

// Reads a deadline in seconds: decimal digits only (no sign, no spaces),
// 1..kMaxDeadlineSeconds. None for anything else.
std::optional<uint32_t> ParseDeadlineSeconds(std::string_view text);

}  // namespace isp
