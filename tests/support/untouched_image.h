// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The byte a program image is filled with before a package read: a read that
// gives up leaves every byte of the image so.

#include <cstdint>

namespace isp::test {

inline constexpr uint8_t kUntouched = 0xEE;

}  // namespace isp::test
