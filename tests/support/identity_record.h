// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A version record laid out by hand, independently of the record builder:
// the device type's low byte, the record kind, then the text.

#include <cstdint>
#include <string>
#include <string_view>

namespace isp::test {

inline std::string Record(uint8_t low, uint8_t kind, std::string_view text) {
  std::string r{static_cast<char>(low), static_cast<char>(kind)};
  return r.append(text);
}

}  // namespace isp::test
