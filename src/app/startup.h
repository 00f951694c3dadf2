// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The start-up of the tool up to the point where it waits for the operator:
// the cycle state is reset, the package set is read and package 1 made current.

#include "cycle/isp_context.h"

namespace isp {

struct StartupResult {
  bool packageLoaded = false;  // a current package exists: commands can be enabled
  bool endProgram = false;     // the package set is unusable; the program must end
};

// `unattended`: the command line asks for an automatic run, so nobody is
// asked which device a package is for.
StartupResult LoadPackagesAtStartup(IspContext& ctx, bool unattended = false);

}  // namespace isp
