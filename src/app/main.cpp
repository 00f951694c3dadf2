// The tool's entry: reads the package set it carries and reports it. The
// window and the programming cycle build on this start-up.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/exit_code.h"
#include "app/headless_ui.h"
#include "app/package_listing.h"
#include "app/startup.h"
#include "common/shared_values.h"
#include "cycle/isp_context.h"

namespace {

constexpr const char* kDefaultServiceMarker = "/etc/isp/test.cfg";

std::string EnvironmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string OwnExecutablePath(const char* argv0) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return path.string();
  return std::filesystem::absolute(argv0, ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace isp;
  std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine commandLine = ParseCommandLine(args);
  const bool automatic = commandLine.portValid && args.size() >= 2;

  SharedValuesResult values = ResolveSharedValues(std::getenv("ISP_SHARED_VALUES"));
  if (!values.values) {
    std::cerr << "isp: " << values.error << '\n';
    if (automatic) std::cout << ExitCodeLine(kExitNoPackage) << '\n';
    return ProcessExitStatus(kExitNoPackage);
  }

  HeadlessOperator op(std::cout, std::cerr);
  HeadlessControls controls;
  PackageSources sources{OwnExecutablePath(argv[0]), args,
                         EnvironmentOr("ISP_SERVICE_MARKER", kDefaultServiceMarker)};
  IspContext ctx(*values.values, op, controls, std::move(sources));

  LoadPackagesAtStartup(ctx);
  PrintPackageListing(std::cout, ctx, controls.Caption());

  if (automatic) std::cout << ExitCodeLine(ctx.state.ExitCode) << '\n';
  return ProcessExitStatus(ctx.state.ExitCode);
}
