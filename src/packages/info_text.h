// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The text of the Info window: one line per loaded package with the " v" of
// every line in one column and, for the TARNO pair, the versions of the
// wireless device firmware that the controller's package carries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace isp {

// Where the wireless slots lie in the TARNO controller's program image.
inline constexpr std::size_t kWirelessSlotCount = 16;
inline constexpr std::size_t kWirelessSlotBase = 286704;
inline constexpr std::size_t kWirelessSlotStride = 28704;

struct InfoText {
  std::string text;     // lines ending in "\r\n"
  int longestLine = 0;  // characters of the longest line
  int lineCount = 0;    // lines, plus one for the caret line after the last
};

// `packageLines`: the sorted package description lines. `image`: the program
// image of the current package (read only for the TARNO pair).
InfoText BuildInfoText(std::span<const std::string> packageLines, std::span<const uint8_t> image);

}  // namespace isp
