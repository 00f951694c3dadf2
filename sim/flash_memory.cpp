// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/flash_memory.h"

#include <algorithm>

#include "packages/image_fingerprint.h"
#include "packages/page_address.h"
#include "packages/page_value.h"

namespace isp::sim {

namespace {

constexpr uint32_t kDataAreaAddress = 0x4000;
constexpr uint32_t kTwoByteSpace = 0x10000;

}  // namespace

// info_ must stay declared before bytes_, because the vector's size is read through it.
FlashMemory::FlashMemory(Family family)
    : info_(&GetFamilyInfo(family)),
      bytes_(std::size_t{info_->imagePages} * kPageSize, kErasedByte) {}

std::span<const uint8_t, kPageSize> FlashMemory::Page(uint32_t page) const {
  // A page number past the end reads the last page, so IsPageBlank and PageValue answer for that
  // page too.
  const uint32_t inRange = std::min(page, PageCount() - 1);
  return std::span<const uint8_t, kPageSize>(bytes_.data() + std::size_t{inRange} * kPageSize,
                                             kPageSize);
}

void FlashMemory::EraseProgramArea() {
  std::fill(bytes_.begin() + std::size_t{FirstProgramPage()} * kPageSize,
            bytes_.begin() + std::size_t{ProgramPageEnd()} * kPageSize, kErasedByte);
}

bool FlashMemory::IsPageBlank(uint32_t page) const {
  const std::span<const uint8_t, kPageSize> bytes = Page(page);
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kErasedByte; });
}

std::optional<uint32_t> FlashMemory::FirstDirtyPage() const {
  for (uint32_t page = FirstProgramPage(); page < ProgramPageEnd(); ++page) {
    if (!IsPageBlank(page)) return page;
  }
  return std::nullopt;
}

void FlashMemory::Program(std::size_t offset, std::span<const uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && offset + i < bytes_.size(); ++i) {
    // Old 0xF0 programmed with 0x3C leaves 0x30.
    bytes_[offset + i] &= bytes[i];
  }
}

void FlashMemory::ProgramPage(uint32_t page, std::span<const uint8_t, kPageSize> bytes) {
  if (page >= PageCount()) return;
  Program(std::size_t{page} * kPageSize, bytes);
}

void FlashMemory::ReplacePage(uint32_t page, std::span<const uint8_t, kPageSize> bytes) {
  if (page >= PageCount()) return;
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::size_t{page} * kPageSize);
}

std::optional<uint32_t> FlashMemory::PageAt(uint32_t deviceAddress) const {
  const FamilyInfo& info = *info_;
  if (deviceAddress % kPageSize != 0) return std::nullopt;
  const uint32_t size = PageCount() * static_cast<uint32_t>(kPageSize);
  const bool mirrored =
      info.addressForm == AddressForm::A16 && info.addressBase == 0 && size < kTwoByteSpace;
  // With 64 pages the size is 0x2000, so address 0x2080 wraps to 0x80 and names page 1.
  if (mirrored) return deviceAddress % size / kPageSize;

  const uint32_t mainPages = std::min(PageCount(), info.dataAreaStart.value_or(PageCount()));
  std::optional<uint32_t> page;
  // The base is compared first because the unsigned subtraction would wrap for a lower address.
  if (deviceAddress >= info.addressBase &&
      (deviceAddress - info.addressBase) / kPageSize < mainPages) {
    page = (deviceAddress - info.addressBase) / kPageSize;
  } else if (mainPages < PageCount() && deviceAddress >= kDataAreaAddress &&
             (deviceAddress - kDataAreaAddress) / kPageSize < PageCount() - mainPages) {
    page = mainPages + (deviceAddress - kDataAreaAddress) / kPageSize;
  }
  // The page must map back to the very address asked for, which rejects addresses that are
  // page-aligned but off the family's own page starts.
  if (page && PageDeviceAddress(info, *page) != deviceAddress) return std::nullopt;
  return page;
}

uint32_t FlashMemory::PageValue(uint32_t page, PageValueSource source,
                                uint32_t pageValueSeed) const {
  const std::span<const uint8_t, kPageSize> bytes = Page(page);
  switch (source) {
    case PageValueSource::Fingerprint: {
      const uint16_t value = FingerprintOf(bytes);
      const uint32_t h = value >> 8;
      const uint32_t l = value & 0xFF;
      // Fingerprint 0x1234 gives 0x1234EDCB; the masks drop the high bits that inverting a 32-bit
      // value sets.
      return h << 24 | l << 16 | (~h & 0xFF) << 8 | (~l & 0xFF);
    }
    case PageValueSource::Table:
      return TablePageValue(pageValueSeed, *info_, page, bytes);
    default:
      return RollingPageSum(RollingSumSeed(*info_, page), bytes);
  }
}

}  // namespace isp::sim
