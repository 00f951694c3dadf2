// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/settings_file.h"

#include <filesystem>
#include <fstream>

namespace isp {

SettingsFileRead ReadSettingsFile(const std::string& path, std::size_t limit) {
  SettingsFileRead result;
  std::error_code error;
  // This follows symbolic links, so a link to a regular file is accepted.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    result.error = "cannot be read";
    return result;
  }
  if (!std::filesystem::is_regular_file(status)) {
    result.error = "is not a regular file";
    return result;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > limit) {
    result.error = error ? "cannot be read" : "is larger than " + std::to_string(limit) + " bytes";
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    result.error = "cannot be read";
    return result;
  }
  // Read one byte past the limit: a file that grew since it was measured is
  // refused too.
  result.content.resize(limit + 1);
  file.read(result.content.data(), static_cast<std::streamsize>(result.content.size()));
  // Asking for limit + 1 bytes normally meets the end of the file and sets failbit, so only badbit
  // counts as an error.
  if (file.bad()) {
    result.error = "cannot be read";
    return result;
  }
  result.content.resize(static_cast<std::size_t>(file.gcount()));
  if (result.content.size() > limit) {
    result.error = "is larger than " + std::to_string(limit) + " bytes";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace isp
