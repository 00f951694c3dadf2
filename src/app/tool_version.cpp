// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/tool_version.h"

#include "common/project_version.h"

namespace isp {

std::string_view ToolVersion() { return kProjectVersion; }

}  // namespace isp
