// SPDX-License-Identifier: GPL-2.0-or-later
// The command line and the words read from it by their own readers: the "--"
// options, the port and mode, OVERWRITE, the region parameter "REG=..." and
// "SetSN=n", and the output options with what they come to on a terminal
// or in a pipe. Input: the arguments, separated by NUL bytes; the first one is
// also tried as the value of ISP_DEADLINE.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dash_options.h"
#include "app/option_checks.h"
#include "app/output_options.h"
#include "cycle/region_checks.h"
#include "cycle/serial_number.h"
#include "fuzz/fuzz_support.h"
#include "host/linux/serial_port_names.h"
#include "packages/service_marker.h"

namespace {

// Feeds one argument list to several independent readers and checks that their results agree with
// each other and with the list. The bytes are split at NULs; the option reader runs first and what
// it leaves goes to the command line parser, then the parser and the other readers get the full
// list again. A broken rule is reported through fuzz::Require.
constexpr uint32_t kLargestSerial = 0xFFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  const std::vector<std::string> args = size == 0 ? std::vector<std::string>{} : fuzz::SplitAtNul(data, size);
  const std::string all(reinterpret_cast<const char*>(data), size);

  for (const char* variable : {static_cast<const char*>(nullptr), args.empty() ? "" : args.front().c_str()}) {
    const DashOptions options = TakeDashOptions(args, variable);
    fuzz::Require(options.args.size() <= args.size(), "the options added arguments", all);
    if (options.error.empty() && options.deadlineSeconds) {
      fuzz::Require(*options.deadlineSeconds >= 1 && *options.deadlineSeconds <= kMaxDeadlineSeconds,
                    "a deadline out of range", all);
    }
    const CommandLine positional = ParseCommandLine(options.args);
    if (options.package) fuzz::Require(*options.package >= 1, "package 0 taken", all);
    if (options.port) {
      const std::string problem = PortOptionProblem(*options.port, "/dev", positional);
      fuzz::Require(!problem.empty() || !ResolvePortPath(*options.port, "/dev").empty(),
                    "a port option that names no path taken", *options.port);
      const CommandLine withPort = ParseCommandLineWithPort(options.args, *options.port);
      fuzz::Require(withPort.portValid && withPort.portName == *options.port, "the port option lost", all);
      fuzz::Require(withPort.AutoMode == !options.args.empty(), "automation without a mode word", all);
    }
    const std::string refusal = AutomaticOnlyProblem(options, positional, options.args);
    fuzz::Require(refusal.empty() || options.check || options.package, "a refusal of nothing", all);
    if (!PortlessModeWordProblem(options.args, positional).empty()) {
      fuzz::Require(!positional.portValid && options.args.size() >= 2, "a refusal of a usable port", all);
    }
    for (bool terminal : {false, true}) {
      const TerminalOutput output = ResolveTerminalOutput(options.output, TerminalFacts{terminal, variable, variable});
      fuzz::Require(terminal || options.output.progress == When::Always || !output.liveProgress,
                    "a live line in a pipe without --progress=always", all);
      fuzz::Require(terminal || options.output.color == When::Always || !output.color,
                    "colour in a pipe without --color=always", all);
    }
  }
  for (const std::string& arg : args) {
    OutputOptions output;
    std::string error;
    if (TakeOutputOption(arg, output, error)) {
      fuzz::Require(error.empty() || error.find('"') != std::string::npos || error.find("both") != std::string::npos,
                    "a refusal that does not name the value", arg);
    }
    fuzz::Require(LongFormOf(arg).starts_with("--") || LongFormOf(arg) == arg, "a short form that is no option", arg);
  }

  const CommandLine line = ParseCommandLine(args);
  if (line.portValid) {
    fuzz::Require(line.port >= kFirstComPort && line.port <= kLastComPort, "a valid port out of range", all);
    fuzz::Require(line.portName == "COM" + std::to_string(line.port), "the port's name is not COMn", line.portName);
  } else {
    fuzz::Require(line.port == 0 && line.portName.empty(), "an invalid port carries a number", all);
  }
  fuzz::Require(line.AutoMode == (line.portValid && line.hasModeWord), "automation without a port and a mode", all);
  fuzz::Require(!line.FullAuto || line.AutoMode, "FULLAUTO outside an automatic run", all);
  fuzz::Require(!line.RestoreDefaults || line.AutoMode, "DEFAULT outside an automatic run", all);
  fuzz::Require(line.hasModeWord == (args.size() >= 2), "a mode word that is not there, or one missed", all);

  (void)IsOverwriteRequested(args);

  std::string original;
  if (const auto registers = RegionParameter(args, &original)) {
    fuzz::Require(std::find(args.begin(), args.end(), original) != args.end(),
                  "the region parameter is not one of the arguments", original);
  }
  if (!args.empty()) {
    if (const auto serial = SetSerialParameter(args.back())) {
      fuzz::Require(*serial >= 1 && *serial <= kLargestSerial, "a serial number out of range", args.back());
    }
  }
  return 0;
}
