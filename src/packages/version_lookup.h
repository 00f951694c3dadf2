// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The version of an image without a valid identity block, found by its
// fingerprint in the table of known builds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/fingerprint_row.h"

namespace isp {

inline constexpr uint16_t kPrototypeWord = 0xFFFF;  // a prototype build
inline constexpr uint16_t kMissingWord = 0xFFFE;    // a fingerprint the table lacks

struct VersionLookupResult {
  std::string record;
  std::optional<uint16_t> deviceType;  // none: no block was given, keep the old code
  uint8_t language = 255;
  uint8_t clockVariant = 1;  // 1 = 24 MHz, 0 = 12 MHz
};

// The version word of `fingerprint`, or kMissingWord. `table` is sorted by fingerprint.
uint16_t VersionWordOf(uint16_t fingerprint, std::span<const FingerprintRow> table);

// A valid identity block wins; otherwise the table decides. `block` is 64 bytes
// or empty; a block of any other size counts as not valid.
VersionLookupResult LookupVersion(std::span<const uint8_t> block, uint16_t fingerprint,
                                  std::span<const FingerprintRow> table);

}  // namespace isp
