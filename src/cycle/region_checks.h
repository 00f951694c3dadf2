// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The region and floor checks of a pass, and their pieces.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/cycle.h"

namespace isp {

// "512" gives "5.12".
std::string ModuleVersionText(std::string_view moduleVersion);

// The first region parameter on the command line (short forms taken as their
// long form): its eight register bytes, and the parameter as it was given.
std::optional<std::array<uint8_t, 8>> RegionParameter(const std::vector<std::string>& args,
                                                      std::string* original = nullptr);

// The lowest version a package may carry for a device with option registers.
std::optional<std::string_view> DowngradeFloor(uint16_t deviceType);

// Continue, Next or Abort.
Outcome RegionAndFloorChecks(Cycle& cycle);

}  // namespace isp
