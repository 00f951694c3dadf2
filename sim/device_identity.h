#pragma once
// The 64-byte identity block a boot loader reports for the program in its
// memory. Families that keep it inside the image read it from flash; the
// page-table families keep it beside their pages, so the device reports the
// block of the known package whose pages its flash holds, or the block it was
// made with.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "packages/identity_block.h"
#include "sim/flash_memory.h"

namespace isp::sim {

using IdentityBytes = std::array<uint8_t, kIdentityBlockSize>;

class DeviceIdentity {
 public:
  // `packages`: package data (the family's data length each) the device may
  // come to hold; `fallback`: the block reported when none of them matches.
  DeviceIdentity(std::vector<std::vector<uint8_t>> packages, std::optional<IdentityBytes> fallback);

  IdentityBytes BlockFor(const FlashMemory& flash) const;

  // A package's own identity block; none when the data is not a package of
  // the family or the family keeps the block inside the image.
  static std::optional<IdentityBytes> PackageBlock(const FamilyInfo& info,
                                                   std::span<const uint8_t> data);

 private:
  std::vector<std::vector<uint8_t>> packages_;
  std::optional<IdentityBytes> fallback_;
};

}  // namespace isp::sim
