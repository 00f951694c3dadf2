// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program memory of a simulated device: pages of 128 bytes that erase to
// 0xFF and can only lose bits when written, addressed the way the family's
// boot loader addresses them, and able to prove each page by its page value.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "packages/processor_family.h"

namespace isp::sim {

inline constexpr uint8_t kErasedByte = 0xFF;

class FlashMemory {
 public:
  // All pages of the family, erased.
  explicit FlashMemory(Family family);

  const FamilyInfo& Info() const { return *info_; }
  uint32_t PageCount() const { return info_->imagePages; }
  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::span<const uint8_t, kPageSize> Page(uint32_t page) const;

  // The pages the boot loader erases and blank-checks: from the first page it
  // lets the tool write (its own pages lie below) up to the write count.
  uint32_t FirstProgramPage() const { return info_->firstPageCompared; }
  uint32_t ProgramPageEnd() const { return info_->writeCount; }
  void EraseProgramArea();
  // The first page of the program area holding a byte other than 0xFF.
  std::optional<uint32_t> FirstDirtyPage() const;
  bool IsPageBlank(uint32_t page) const;

  // Programs bytes from `offset` on: each byte becomes old AND new, as flash
  // does without an erase. Bytes past the end are left out.
  void Program(std::size_t offset, std::span<const uint8_t> bytes);
  void ProgramPage(uint32_t page, std::span<const uint8_t, kPageSize> bytes);
  // Erases the page and programs it: what a device that manages its own
  // memory does with every page it is sent.
  void ReplacePage(uint32_t page, std::span<const uint8_t, kPageSize> bytes);

  // The page a boot loader address names; none for an address that is no
  // page start of this memory. A 2-byte address of a part smaller than 64 KB
  // at base 0 repeats the memory across the address space.
  std::optional<uint32_t> PageAt(uint32_t deviceAddress) const;

  // The page's value as the boot loader sends it, most significant byte
  // first: for the fingerprint H, L, NOT H, NOT L; otherwise the 32-bit table
  // entry or rolling sum. `source` is Fingerprint, Table or RollingSum.
  uint32_t PageValue(uint32_t page, PageValueSource source, uint32_t pageValueSeed) const;

 private:
  const FamilyInfo* info_;
  std::vector<uint8_t> bytes_;
};

}  // namespace isp::sim
