// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line of the tool: an optional COM port number and an optional
// mode word. A calling script names the port and the automation; an invalid
// or missing port number means the program starts as for an operator.
//
// The words OVERWRITE, "REG=..." and "SetSN..." are read by their own readers
// from the same argument list; parsing here leaves the list untouched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace isp {

inline constexpr int32_t kFirstComPort = 1;
inline constexpr int32_t kLastComPort = 256;

struct CommandLine {
  bool portValid = false;  // the first parameter is a port number 1..256
  int32_t port = 0;        // the port number; 0 when not valid
  std::string portName;    // "COM" + the number without leading zeros; empty when not valid
  bool hasModeWord = false;      // a second parameter is present
  bool AutoMode = false;         // valid port and a second parameter
  bool FullAuto = false;         // ... and it is FULLAUTO or FULLAUTODEFAULT
  bool RestoreDefaults = false;  // ... and it is AUTODEFAULT or FULLAUTODEFAULT
  // The time an automatic run may take, in seconds (the "--" options set it).
  std::optional<uint32_t> deadlineSeconds;
  bool checkOnly = false;              // --check
  std::optional<uint16_t> package;     // --package N
};

// Reads the first two parameters (`args` without the program name).
//
// The port number is valid only when the whole first parameter is a decimal
// integer: an optional '+' or '-', then one or more digits 0-9 (leading zeros
// allowed, "003" is COM3), nothing else (no spaces, no other characters), no
// 32-bit overflow, and the value in 1..256.
//
// The mode word is compared after ASCII upper-casing: AUTO, FULLAUTO,
// AUTODEFAULT, FULLAUTODEFAULT; any other text (an empty one, "REG=W=", ...)
// counts as AUTO. It is looked at only with a valid port number.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The same with the port given apart (--port): `portName` is the port, and
// the first parameter is the mode word.
CommandLine ParseCommandLineWithPort(const std::vector<std::string>& args, const std::string& portName);

// A line that asks for an automatic run but names no port it can use: two or
// more parameters whose first is neither a port number nor OVERWRITE ("COM3
// AUTO", "/dev/ttyUSB0 AUTO", "0 AUTO"). Says which forms a port takes;
// empty when the line is not of that kind.
std::string PortlessModeWordProblem(const std::vector<std::string>& args, const CommandLine& line);

}  // namespace isp
