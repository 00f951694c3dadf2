// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/package_builder.h"

#include <algorithm>

#include "packages/page_value.h"

namespace isp::pack {
namespace {

constexpr uint8_t kErasedByte = 0xFF;

bool HasPageTable(const FamilyInfo& family) { return family.pageTableOffset.has_value(); }

// Fingerprint families hold their identity in the image's last 64 bytes.
uint32_t IdentityOffsetOf(const FamilyInfo& family) {
  return family.identityOffset.value_or(family.dataLength - kIdentityBlockSize);
}

void WritePageTable(const FamilyInfo& family, uint32_t seed, std::vector<uint8_t>& data) {
  const uint32_t tableOffset = *family.pageTableOffset;
  for (uint32_t page = 0; page < family.pageTableEntries; ++page) {
    std::span<const uint8_t, kPageSize> bytes(data.data() + page * kPageSize, kPageSize);
    const uint32_t value = TablePageValue(seed, family, page, bytes);
    for (uint32_t i = 0; i < 4; ++i) {
      data[tableOffset + page * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
}

}  // namespace

uint32_t RawImageSize(const FamilyInfo& family) {
  // Image pages are followed by a page table or an identity block in the
  // P and B families; the F and R families are a plain memory image.
  const bool plainImage = family.name.front() == 'F' || family.name.front() == 'R';
  return plainImage ? family.dataLength : family.imagePages * static_cast<uint32_t>(kPageSize);
}

BuildResult BuildPackageData(const BuildRequest& request) {
  const FamilyInfo& family = GetFamilyInfo(request.family);
  const uint32_t imageSize = RawImageSize(family);
  BuildResult result;
  if (request.image.size() > imageSize ||
      (request.image.size() < imageSize && !request.padImage)) {
    result.error = "image of " + std::to_string(request.image.size()) + " bytes; family " +
                   std::string(family.name) + " takes exactly " + std::to_string(imageSize) +
                   " bytes" + (request.image.size() < imageSize ? " (use --pad to fill)" : "");
    return result;
  }

  std::vector<uint8_t> data(family.dataLength, 0);
  std::fill(data.begin(), data.begin() + imageSize, kErasedByte);
  std::copy(request.image.begin(), request.image.end(), data.begin());

  if (request.identity) {
    IdentityBuild block = BuildIdentityBlock(*request.identity);
    if (!block.ok()) {
      result.error = "identity: " + block.error;
      return result;
    }
    std::copy(block.block.begin(), block.block.end(), data.begin() + IdentityOffsetOf(family));
  }
  // The table covers the pages as they are in the data, identity included
  // where it lies inside an image page.
  if (HasPageTable(family)) WritePageTable(family, request.pageValueSeed, data);
  result.data = std::move(data);
  return result;
}

}  // namespace isp::pack
