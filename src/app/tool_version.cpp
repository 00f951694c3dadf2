#include "app/tool_version.h"

// The build sets the release from the project's version.
#ifndef ISP_TOOL_VERSION
#define ISP_TOOL_VERSION "0.0.0"
#endif

namespace isp {

std::string_view ToolVersion() { return ISP_TOOL_VERSION; }

}  // namespace isp
