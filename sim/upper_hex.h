// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Hexadecimal numbers as the devices' text lines carry them: upper-case
// digits only, most significant first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace isp::sim {

inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

// None when a character is not an upper-case hexadecimal digit.
inline std::optional<uint32_t> ParseUpperHex(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    const std::size_t digit = kUpperHexDigits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace isp::sim
