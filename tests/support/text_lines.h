// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A text's lines, each without its line end.

#include <sstream>
#include <string>
#include <vector>

namespace isp::test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace isp::test
