// SPDX-License-Identifier: GPL-2.0-or-later
// isp-pack: the packaging step. Makes package data from firmware images, seals
// it into containers, appends containers and named resources to a copy of the
// tool, and lists what an executable carries.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "pack/commands.h"

namespace {

constexpr const char* kUsage = R"(usage:
  isp-pack build --family NAME --image RAW --out DATA [--pad]
                 [--kind 1..6] [--type CODE] [--version N.NN] [--date YYYY-MM-DD]
                 [--description TEXT] [--language CODE]
      Makes a package's data from a raw memory image: image pages, the page
      table of the family, and the identity block described by the options.
  isp-pack seal DATA --family NAME --out CONTAINER
      Scrambles package data of the family into a container.
  isp-pack append EXECUTABLE --out NEW [--container CONTAINER]... [--resource NAME=CONTAINER]...
      Writes a copy of EXECUTABLE with the containers, then the named resources, added.
  isp-pack list EXECUTABLE
      Shows the packages and named resources an executable carries.
  isp-pack families
      Shows the processor families with their raw image sizes.

The shared values come from the built-in table, or from the file named by
ISP_SHARED_VALUES.
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args.front() == "--help" || args.front() == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  isp::pack::CommandResult result = isp::pack::RunCommand(args, std::cout);
  if (!result.ok()) {
    std::cerr << "isp-pack: " << result.error << '\n';
    if (result.usageError) std::cerr << kUsage;
    return result.usageError ? 2 : 1;
  }
  return 0;
}
