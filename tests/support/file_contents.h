// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The whole of a file as text, for a test to compare or search.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace isp::test {

// Empty when the file cannot be read.
inline std::string Contents(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

}  // namespace isp::test
