// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The boot loader's words that more than one device model speaks: its
// acknowledgement, the restart and identify commands, the start line, and how
// a command is told from the bytes it must be.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace isp::sim {

inline constexpr uint8_t kAck = 0x2B;  // "+"
inline constexpr uint8_t kRestart = 0xF4;
inline constexpr uint8_t kIdentify = 'Y';
inline constexpr std::string_view kStartLine = "Start ISP mode\r\n";

// Whether `command` is exactly the bytes of `expected`.
inline bool SameBytes(std::span<const uint8_t> command, std::span<const uint8_t> expected) {
  return std::equal(command.begin(), command.end(), expected.begin(), expected.end());
}

}  // namespace isp::sim
