// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/device_identity.h"

#include <algorithm>

namespace isp::sim {

namespace {

// F families carry their block in the last 64 bytes of the image.
constexpr std::size_t kTailBlockFromEnd = 64;

bool KeepsBlockInImage(const FamilyInfo& info) {
  // A family without an offset counts as keeping its block in the image. With one, the whole block
  // must end within the image pages, not just begin there.
  return !info.identityOffset ||
         *info.identityOffset + kIdentityBlockSize <= std::size_t{info.imagePages} * kPageSize;
}

IdentityBytes CopyBlock(std::span<const uint8_t> bytes, std::size_t offset) {
  IdentityBytes block;
  // Positions past the end of the source keep the erased value, so a short source gives a padded
  // block.
  block.fill(kErasedByte);
  for (std::size_t i = 0; i < block.size() && offset + i < bytes.size(); ++i) {
    block[i] = bytes[offset + i];
  }
  return block;
}

bool FlashHoldsPages(const FlashMemory& flash, std::span<const uint8_t> data) {
  const std::size_t first = std::size_t{flash.FirstProgramPage()} * kPageSize;
  const std::size_t end = std::size_t{flash.ProgramPageEnd()} * kPageSize;
  // Data that ends before the last program page cannot match, and the comparison below would read
  // past it.
  if (data.size() < end) return false;
  const std::span<const uint8_t> bytes = flash.Bytes();
  return std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end),
                    data.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace

DeviceIdentity::DeviceIdentity(std::vector<std::vector<uint8_t>> packages,
                               std::optional<IdentityBytes> fallback, bool countHeader)
    : packages_(std::move(packages)), fallback_(fallback), countHeader_(countHeader) {}

std::optional<uint32_t> HeaderPageCount(const FamilyInfo& info, std::span<const uint8_t> package) {
  const std::size_t imageEnd = std::size_t{info.imagePages} * kPageSize;
  if (kHeaderPageOffset + kPageSize > imageEnd || package.size() < imageEnd) return std::nullopt;
  const std::size_t at = kHeaderPageOffset + kHeaderCountAt;
  // The low byte comes first: 05 01 00 00 gives 0x105, which is 261 pages.
  const uint32_t count = static_cast<uint32_t>(package[at]) | static_cast<uint32_t>(package[at + 1]) << 8 |
                         static_cast<uint32_t>(package[at + 2]) << 16 |
                         static_cast<uint32_t>(package[at + 3]) << 24;
  // The count is also the page index where the header lies in flash, so it must be below the
  // number of image pages.
  if (count >= info.imagePages) return std::nullopt;
  return count;
}

bool FlashHoldsCountedProgram(const FlashMemory& flash, std::span<const uint8_t> package) {
  const std::optional<uint32_t> count = HeaderPageCount(flash.Info(), package);
  if (!count) return false;
  const std::span<const uint8_t> bytes = flash.Bytes();
  const std::size_t first = std::size_t{flash.FirstProgramPage()} * kPageSize;
  const std::size_t header = std::size_t{*count} * kPageSize;
  if (header + kPageSize > bytes.size()) return false;
  // With a first program page of 2 and a count of 5, pages 2 to 4 are compared in place. Flash
  // page 5 is then compared with the package's page at kHeaderPageOffset.
  return std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                    bytes.begin() + static_cast<std::ptrdiff_t>(header),
                    package.begin() + static_cast<std::ptrdiff_t>(first)) &&
         std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(header),
                    bytes.begin() + static_cast<std::ptrdiff_t>(header + kPageSize),
                    package.begin() + static_cast<std::ptrdiff_t>(kHeaderPageOffset));
}

std::optional<IdentityBytes> DeviceIdentity::PackageBlock(const FamilyInfo& info,
                                                          std::span<const uint8_t> data) {
  // KeepsBlockInImage is true when there is no offset, so the dereference below is reached only
  // with one present.
  if (KeepsBlockInImage(info) || data.size() != info.dataLength) return std::nullopt;
  return CopyBlock(data, *info.identityOffset);
}

IdentityBytes DeviceIdentity::BlockFor(const FlashMemory& flash) const {
  const FamilyInfo& info = flash.Info();
  if (!info.identityOffset)
    return CopyBlock(flash.Bytes(), flash.Bytes().size() - kTailBlockFromEnd);
  if (KeepsBlockInImage(info)) return CopyBlock(flash.Bytes(), *info.identityOffset);
  for (const std::vector<uint8_t>& package : packages_) {
    const std::optional<IdentityBytes> block = PackageBlock(info, package);
    // Pages before the first program page take no part in either comparison, so differences there
    // do not prevent a match.
    const bool holds = countHeader_ ? FlashHoldsCountedProgram(flash, package) : FlashHoldsPages(flash, package);
    if (block && holds) return *block;
  }
  // Without its header in place the program is not whole: no identity.
  if (fallback_ && !countHeader_) return *fallback_;
  IdentityBytes erased;
  erased.fill(kErasedByte);
  return erased;
}

}  // namespace isp::sim
