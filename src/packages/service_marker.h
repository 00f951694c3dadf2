// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The service marker: a small file whose presence unlocks service-only modes.

#include <string>
#include <string_view>
#include <vector>

namespace isp {

// The first argument asks for overwrite mode ("OVERWRITE" in any case).
bool IsOverwriteRequested(const std::vector<std::string>& args);

// True when the file at `path` is exactly the service text, byte for byte.
// A missing file, another size or a read failure gives false, silently.
bool ServiceMarkerPresent(const std::string& path, std::string_view serviceText);

}  // namespace isp
