// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Line speeds as divisors of 115200: the serial port component opens a port
// at 115200 / divisor bit/s.

#include <cstdint>

namespace isp {

inline constexpr uint32_t kBaseBaudRate = 115200;
enum BaudDivisor : uint16_t {
  kBaud115200 = 1,
  kBaud57600 = 2,
  kBaud38400 = 3,
  kBaud28800 = 4,
  kBaud19200 = 6,
  kBaud9600 = 12,
  kBaud6400 = 18,
  kBaud4800 = 24,
  kBaud2400 = 48,
  kBaud1200 = 96,
};

}  // namespace isp
