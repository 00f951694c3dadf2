// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/endpoint_file.h"

#include <filesystem>
#include <fstream>

namespace isp {

std::optional<Endpoint> ParseEndpointLine(std::string_view text) {
  text = text.substr(0, kMaxEndpointLine);
  text = text.substr(0, text.find_first_of("\r\n"));
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view digits = text.substr(colon + 1);
  if (digits.empty()) return std::nullopt;
  uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so the value multiplied next is at most 65535 and cannot overflow,
    // however many digits follow.
    if (port > 65535) return std::nullopt;
  }
  if (port == 0) return std::nullopt;
  return Endpoint{std::string(text.substr(0, colon)), static_cast<uint16_t>(port)};
}

std::optional<Endpoint> ReadEndpointFile(const std::string& path, std::string* refusal) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  if ((status.permissions() & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none) {
    if (refusal) *refusal = std::string(kEndpointFileName) + " is not used: others can write it";
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string head(kMaxEndpointLine, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  return ParseEndpointLine(head);
}

std::string EndpointFileBeside(const std::string& executablePath) {
  return (std::filesystem::path(executablePath).parent_path() / kEndpointFileName).string();
}

}  // namespace isp
