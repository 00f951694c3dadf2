// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Making a package's data from a raw memory image: the image pages, the page
// table a device checks them against, and the identity block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packages/identity_block.h"
#include "packages/processor_family.h"

namespace isp::pack {

struct BuildRequest {
  Family family;
  std::vector<uint8_t> image;             // the raw memory image
  bool padImage = false;                  // fill a short image with erased bytes (0xFF)
  std::optional<IdentityFields> identity; // the identity block to write, if any
  uint32_t pageValueSeed = 0;             // from the shared values
};

struct BuildResult {
  std::vector<uint8_t> data;  // the package's D bytes, empty on error
  std::string error;
  bool ok() const { return error.empty(); }
};

// Bytes of raw image a family's package carries before its page table.
uint32_t RawImageSize(const FamilyInfo& family);

BuildResult BuildPackageData(const BuildRequest& request);

}  // namespace isp::pack
