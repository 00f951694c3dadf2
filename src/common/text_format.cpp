// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/text_format.h"

#include <algorithm>

namespace isp {
namespace {

int ClampWidth(int width) { return std::clamp(width, 0, kMaxFormatWidth); }

}  // namespace

std::string DecimalText(int32_t value, int width) {
  std::string digits = std::to_string(value);
  const auto wanted = static_cast<std::size_t>(ClampWidth(width));
  // A number wider than the field is returned whole: -1234 at width 3 stays "-1234".
  if (digits.size() >= wanted) return digits;
  return std::string(wanted - digits.size(), ' ') + digits;
}

std::string HexText(uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(ClampWidth(digits)), '0');
  // Fills from the right over the zeros already there, stopping when the text is full or the value
  // runs out: 0x5 with 4 digits gives "0005".
  for (auto position = text.rbegin(); position != text.rend() && value != 0; ++position) {
    *position = kHexDigits[value & 0xFu];
    value >>= 4;
  }
  return text;
}

std::string Hex2(uint8_t value) { return HexText(value, 2); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

char DigitOrQuery(uint16_t value) {
  const unsigned nibble = value & 0xFu;
  return nibble <= 9 ? static_cast<char>('0' + nibble) : '?';
}

}  // namespace isp
