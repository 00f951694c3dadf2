// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The endpoint file beside the executable: its first line names the service
// as host ":" port, which replaces the default endpoint for a release request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace isp {

inline constexpr const char* kEndpointFileName = "ISS.txt";
inline constexpr size_t kMaxEndpointLine = 255;

struct Endpoint {
  std::string host;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

// The endpoint a first line names: the text before the first ":" (not empty)
// and a decimal port 1..65535 after it. The line is cut at the first CR or LF
// and after 255 characters.
std::optional<Endpoint> ParseEndpointLine(std::string_view text);

// The endpoint of the file at `path`; nothing when it is missing, unreadable,
// not a regular file or its line names none. Reads no more than one line can
// hold, however long the file. A file that others than its owner can write
// could send the request anywhere: it names nothing, and `refusal` (when
// given) says why.
std::optional<Endpoint> ReadEndpointFile(const std::string& path, std::string* refusal = nullptr);

// "ISS.txt" in the folder of the executable at `executablePath`.
std::string EndpointFileBeside(const std::string& executablePath);

}  // namespace isp
