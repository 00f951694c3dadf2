// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The headless view of what the tool carries: one line per package and the
// caption of the current package, as an operator would read them in the window.

#include <iosfwd>
#include <string_view>

#include "cycle/isp_context.h"

namespace isp {

void PrintPackageListing(std::ostream& out, const IspContext& ctx, std::string_view caption);

// The package the start-up scan could not read, and why, if there was one.
void PrintPackageProblems(std::ostream& err, const IspContext& ctx);

}  // namespace isp
