#include "sim/device_identity.h"

#include <algorithm>

namespace isp::sim {

namespace {

// F families carry their block in the last 64 bytes of the image.
constexpr std::size_t kTailBlockFromEnd = 64;

bool KeepsBlockInImage(const FamilyInfo& info) {
  return !info.identityOffset ||
         *info.identityOffset + kIdentityBlockSize <= std::size_t{info.imagePages} * kPageSize;
}

IdentityBytes CopyBlock(std::span<const uint8_t> bytes, std::size_t offset) {
  IdentityBytes block;
  block.fill(kErasedByte);
  for (std::size_t i = 0; i < block.size() && offset + i < bytes.size(); ++i) {
    block[i] = bytes[offset + i];
  }
  return block;
}

bool FlashHoldsPages(const FlashMemory& flash, std::span<const uint8_t> data) {
  const std::size_t first = std::size_t{flash.FirstProgramPage()} * kPageSize;
  const std::size_t end = std::size_t{flash.ProgramPageEnd()} * kPageSize;
  if (data.size() < end) return false;
  const std::span<const uint8_t> bytes = flash.Bytes();
  return std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end),
                    data.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace

DeviceIdentity::DeviceIdentity(std::vector<std::vector<uint8_t>> packages,
                               std::optional<IdentityBytes> fallback)
    : packages_(std::move(packages)), fallback_(fallback) {}

std::optional<IdentityBytes> DeviceIdentity::PackageBlock(const FamilyInfo& info,
                                                          std::span<const uint8_t> data) {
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
    if (block && FlashHoldsPages(flash, package)) return *block;
  }
  if (fallback_) return *fallback_;
  IdentityBytes erased;
  erased.fill(kErasedByte);
  return erased;
}

}  // namespace isp::sim
