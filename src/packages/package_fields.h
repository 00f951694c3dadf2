// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cycle-state fields that loading a package writes. The cycle state derives
// from this record, so every part reads them under their usual names.

#include <cstdint>
#include <optional>
#include <string>

#include "packages/processor_family.h"

namespace isp {

// The card address that has the cycle find the card.
inline constexpr uint16_t kAutomaticCardAddress = 255;

struct PackageFields {
  uint16_t DeviceType = 0;        // device type of the loaded package; 0 = none
  std::string FileVersion;        // version record of the package
  uint16_t FileHardwareType = 0;
  uint8_t FileLanguage = 0;
  uint8_t FileClockVariant = 0;
  uint16_t PackageIndex = 0;      // 1-based package to load; 0 = none
  uint16_t CardAddress = 0;       // 0..15, 255 = automatic
  std::optional<Family> ProcessorFamily;  // the current family, none when nothing is loaded
};

}  // namespace isp
