// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Qt's own diagnostics on standard error, minus the one that says nothing
// wrong: without XDG_RUNTIME_DIR (a headless run from a service or a script)
// Qt makes its private runtime folder itself and says so on every start.

namespace isp {

// Installs the filter; every other message reaches Qt's usual output.
void InstallQuietMessageFilter();

}  // namespace isp
