// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The start of an automatic run as the program makes it: the packages read
// from the executable and the first one opened.

#include "cycle/isp_context.h"
#include "packages/package_loader.h"
#include "state/cycle_state.h"

namespace isp::test {

inline void OpenFirstPackage(IspContext& ctx) {
  ResetForProgramStart(ctx.state);
  PackageContext loading = ctx.Packages();
  // A port and a mode word: nobody is asked which device a package is for.
  loading.unattended = ctx.sources.args.size() >= 2;
  ReadFiles(loading);
  ctx.state.ChosenPackage = 0;
  ctx.state.PackageIndex = 1;
  OpenFile(loading);
}

}  // namespace isp::test
