// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool's release, as `isp --version`, the event stream and the run log name it.

#include <string_view>

namespace isp {

std::string_view ToolVersion();

}  // namespace isp
