// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One row of the table that maps an image fingerprint to its build's version word.

#include <cstdint>

namespace isp {

struct FingerprintRow {
  uint16_t fingerprint;
  uint16_t versionWord;  // bits 8..11, 4..7, 0..3: X.YZ; bit 15: 24 MHz; 0xFFFF: prototype
};

}  // namespace isp
