// SPDX-License-Identifier: GPL-2.0-or-later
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
  // `countHeader`: the program ends in a header page (DeviceOptions::pageCountHeader).
  DeviceIdentity(std::vector<std::vector<uint8_t>> packages, std::optional<IdentityBytes> fallback,
                 bool countHeader = false);

  IdentityBytes BlockFor(const FlashMemory& flash) const;

  // A package's own identity block; none when the data is not a package of
  // the family or the family keeps the block inside the image.
  static std::optional<IdentityBytes> PackageBlock(const FamilyInfo& info,
                                                   std::span<const uint8_t> data);

 private:
  std::vector<std::vector<uint8_t>> packages_;
  std::optional<IdentityBytes> fallback_;
  bool countHeader_ = false;
};

// A program that ends in its header page: the package carries the header at
// `kHeaderPageOffset`, the page count at byte `kHeaderCountAt` of it (4 bytes,
// low byte first), and the device holds the header at that page index.
inline constexpr std::size_t kHeaderPageOffset = 0xFC000;
inline constexpr std::size_t kHeaderCountAt = 8;

// The header's page count of a package; none when the package has no room
// for the header inside its image pages.
std::optional<uint32_t> HeaderPageCount(const FamilyInfo& info, std::span<const uint8_t> package);

// The flash holds the package as such a device keeps it: its pages below
// the count, then its header page.
bool FlashHoldsCountedProgram(const FlashMemory& flash, std::span<const uint8_t> package);

}  // namespace isp::sim
