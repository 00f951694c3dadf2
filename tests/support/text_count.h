// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How often a text holds a part, overlapping matches counted.

#include <string>

namespace isp::test {

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace isp::test
