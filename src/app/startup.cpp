// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/startup.h"

namespace isp {

StartupResult LoadPackagesAtStartup(IspContext& ctx, bool unattended) {
  ResetForProgramStart(ctx.state);
  PackageContext packages = ctx.Packages();
  packages.unattended = unattended;

  StartupResult result;
  if (ReadFiles(packages) == LoadOutcome::EndProgram) {
    // A broken package set loads nothing; a script must not read success.
    ctx.state.ExitCode = kExitNoPackage;
    result.endProgram = true;
    return result;
  }

  ctx.state.ChosenPackage = 0;
  ctx.state.PackageIndex = 1;
  if (OpenFile(packages) == LoadOutcome::EndProgram) {
    ctx.state.ExitCode = kExitNoPackage;
    result.endProgram = true;
    return result;
  }

  result.packageLoaded = !ctx.loader.LoadedFile.empty();
  if (!result.packageLoaded) ctx.state.ExitCode = kExitNoPackage;
  return result;
}

}  // namespace isp
