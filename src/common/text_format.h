// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The text formatters every part uses for status lines, captions and frames.
// Texts are short: a width or digit count is clamped to 0..kMaxFormatWidth.

#include <cstdint>
#include <string>
#include <string_view>

namespace isp {

// Longest text the system handles; wider requests are clamped to it.
inline constexpr int kMaxFormatWidth = 255;

// The hexadecimal digits the texts and the devices' lines use: upper case.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Signed decimal, right-aligned with leading spaces to at least `width`
// characters (0 or less: no padding).
std::string DecimalText(int32_t value, int width);

// Exactly `digits` upper-case hexadecimal digits of the value's lowest nibbles,
// most significant first; higher nibbles are dropped (0x1A3, 2 -> "A3").
// 0 or less gives an empty text; more than 8 digits pads with zeros.
std::string HexText(uint32_t value, int digits);

// The two upper-case hexadecimal digits of a byte, high nibble first.
std::string Hex2(uint8_t value);

// ASCII a..z to A..Z; every other byte unchanged.
std::string UpperText(std::string_view text);

// The low nibble as '0'..'9', or '?' for 10..15.
char DigitOrQuery(uint16_t value);

}  // namespace isp
