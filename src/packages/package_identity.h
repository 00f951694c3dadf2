// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a loaded package says about itself: read from its identity block, or
// for the fingerprint families from the image tail and the version table.

#include <cstdint>
#include <span>
#include <string>

#include "common/fingerprint_row.h"
#include "packages/processor_family.h"

namespace isp {

struct PackageIdentity {
  std::string version;        // version record: code byte, record kind, text
  uint16_t hardwareType = 0;  // device type code the package names; 0 = none
  uint8_t language = 255;
  bool clockVariantKnown = false;  // only the fingerprint families state it
  uint8_t clockVariant = 0;

  // Record kind 3: the version came from a valid identity block.
  bool FromIdentityBlock() const;
};

// `data` is the package's D bytes; it must be the family's data length.
PackageIdentity ReadPackageIdentity(std::span<const uint8_t> data, const FamilyInfo& family,
                                    std::span<const FingerprintRow> fingerprints);

}  // namespace isp
