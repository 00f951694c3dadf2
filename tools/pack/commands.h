// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The commands of the packaging tool, callable from tests as from the shell.

#include <iosfwd>
#include <string>
#include <vector>

namespace isp::pack {

struct CommandResult {
  std::string error;
  bool usageError = false;
  bool ok() const { return error.empty(); }
};

// args: the command word and its options, without the program name.
CommandResult RunCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace isp::pack
