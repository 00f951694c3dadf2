// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The option registers a boot loader from module version 5.00 reports: the
// record "REG", eight register bytes, 0xAA; four presets name a region.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/link.h"

namespace isp {

inline constexpr std::size_t kRegionRecordSize = 12;

struct RegionPreset {
  std::string_view registers;  // 16 upper-case hexadecimal digits
  char letter;
};
inline constexpr RegionPreset kRegionPresets[] = {
    {"0100000000000000", 'W'},
    {"FEFF030000000000", 'B'},
    {"0000FCFF07000000", 'G'},
    {"00000000F8FF7F00", 'Y'},
};
inline constexpr char kUnknownRegion = '?';

// Three equal 12-byte answers to DD within eight requests. Sets LastOptionRegs,
// ModuleVersionExtra and, for a well-formed record, RegionCode.
bool ReadOptionRegisters(Link& link);

}  // namespace isp
