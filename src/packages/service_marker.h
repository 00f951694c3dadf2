#pragma once
// The service marker: a small file whose presence unlocks service-only modes.

#include <string>
#include <string_view>

namespace isp {

// True when the file at `path` is exactly the service text, byte for byte.
// A missing file, another size or a read failure gives false, silently.
bool ServiceMarkerPresent(const std::string& path, std::string_view serviceText);

}  // namespace isp
