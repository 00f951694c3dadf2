// SPDX-License-Identifier: GPL-2.0-or-later
// isp-pack: the packaging step. Makes package data from firmware images, seals
// it into containers, appends containers and named resources to a copy of the
// tool, and lists what an executable carries.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/tool_version.h"
#include "pack/commands.h"
#include "pack/usage.h"

namespace {

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }
bool IsVersion(const std::string& word) { return word == "--version" || word == "-V"; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || IsHelp(args.front())) {
    std::cout << isp::pack::Usage();
    return args.empty() ? 2 : 0;
  }
  if (IsVersion(args.front())) {
    std::cout << "isp-pack " << isp::ToolVersion() << '\n';
    return 0;
  }
  // "COMMAND --help" anywhere after the command word.
  if (std::any_of(args.begin() + 1, args.end(), IsHelp)) {
    if (const std::optional<std::string> usage = isp::pack::CommandUsage(args.front())) {
      std::cout << *usage;
      return 0;
    }
  }
  isp::pack::CommandResult result = isp::pack::RunCommand(args, std::cout);
  if (!result.ok()) {
    std::cerr << "isp-pack: " << result.error << '\n';
    if (result.usageError) std::cerr << isp::pack::Usage();
    return result.usageError ? 2 : 1;
  }
  return 0;
}
