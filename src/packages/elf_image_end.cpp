// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/elf_image_end.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "packages/container.h"

namespace isp {
namespace {

// The parts of the ELF64 layout this reader needs.
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kProgramHeaderSize = 56;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::array<uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kCurrentVersion = 1;
constexpr uint32_t kSectionNoBits = 8;       // SHT_NOBITS: no bytes in the file
constexpr uint16_t kExtendedHeaderCount = 0xFFFF;  // PN_XNUM: the count lies elsewhere

// Assembles the value byte by byte, so neither the host's byte order nor alignment matters: 34 12
// reads as 0x1234. The caller must keep at + 1 inside the span.
uint16_t Read16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Read32(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t{Read16(b, at)} | uint32_t{Read16(b, at + 2)} << 16;
}
uint64_t Read64(std::span<const uint8_t> b, std::size_t at) {
  return uint64_t{Read32(b, at)} | uint64_t{Read32(b, at + 4)} << 32;
}

// Widens `end` to offset + size; false when that overflows or passes the file's end.
bool Extend(uint64_t& end, uint64_t offset, uint64_t size, uint64_t fileSize) {
  // Subtracting after the first test avoids a sum that could wrap around. With a file of 1000
  // bytes, offset 900 and size 101 fail because only 100 bytes remain; size 100 passes and ends
  // exactly at 1000.
  if (offset > fileSize || size > fileSize - offset) return false;
  end = std::max(end, offset + size);
  return true;
}

// A table of `count` entries of `entrySize` bytes at `offset`, read whole.
std::optional<std::vector<uint8_t>> ReadTable(FileRangeReader& file, uint64_t offset, uint16_t count,
                                              std::size_t entrySize, uint64_t& end) {
  std::vector<uint8_t> table(std::size_t{count} * entrySize);
  // An absent table has offset 0 and must neither widen the end nor cause a read.
  if (count == 0) return table;
  // The range is checked before the read, and the table's own bytes count as part of the image.
  if (!Extend(end, offset, table.size(), file.Size())) return std::nullopt;
  if (!file.ReadAt(offset, table)) return std::nullopt;
  return table;
}

}  // namespace

std::optional<uint64_t> ElfImageEnd(FileRangeReader& file) {
  if (!file.IsOpen() || file.Size() < kElfHeaderSize) return std::nullopt;
  std::array<uint8_t, kElfHeaderSize> header{};
  if (!file.ReadAt(0, header)) return std::nullopt;
  const std::span<const uint8_t> h(header);
  if (!std::equal(kElfMagic.begin(), kElfMagic.end(), header.begin())) return std::nullopt;
  if (header[4] != kClass64 || header[5] != kLittleEndian || header[6] != kCurrentVersion) return std::nullopt;
  if (Read32(h, 20) != kCurrentVersion || Read16(h, 52) < kElfHeaderSize) return std::nullopt;

  const uint64_t programOffset = Read64(h, 32);
  const uint64_t sectionOffset = Read64(h, 40);
  const uint16_t programEntry = Read16(h, 54);
  const uint16_t programCount = Read16(h, 56);
  const uint16_t sectionEntry = Read16(h, 58);
  const uint16_t sectionCount = Read16(h, 60);
  // A count of 0 with a table offset, or PN_XNUM, means the real count is
  // kept in section 0: numbering this reader does not follow.
  if (programCount == kExtendedHeaderCount || programCount > kMaxElfHeaders) return std::nullopt;
  // Together with the entry size checks below, this bounds a table to 4096 * 64 bytes, or 256 KiB,
  // before any memory is taken for it.
  if (sectionCount > kMaxElfHeaders) return std::nullopt;
  if ((sectionCount == 0) != (sectionOffset == 0)) return std::nullopt;
  if ((programCount == 0) != (programOffset == 0)) return std::nullopt;
  if (programCount != 0 && programEntry != kProgramHeaderSize) return std::nullopt;
  if (sectionCount != 0 && sectionEntry != kSectionHeaderSize) return std::nullopt;

  const uint64_t size = file.Size();
  // The header itself is the least an image can occupy; later ranges can only raise this.
  uint64_t end = kElfHeaderSize;
  const auto programs = ReadTable(file, programOffset, programCount, kProgramHeaderSize, end);
  if (!programs) return std::nullopt;
  for (std::size_t at = 0; at < programs->size(); at += kProgramHeaderSize) {
    const std::span<const uint8_t> p = std::span(*programs).subspan(at, kProgramHeaderSize);
    if (!Extend(end, Read64(p, 8), Read64(p, 32), size)) return std::nullopt;  // p_offset, p_filesz
  }
  const auto sections = ReadTable(file, sectionOffset, sectionCount, kSectionHeaderSize, end);
  if (!sections) return std::nullopt;
  for (std::size_t at = 0; at < sections->size(); at += kSectionHeaderSize) {
    const std::span<const uint8_t> s = std::span(*sections).subspan(at, kSectionHeaderSize);
    // Such a section may state a large size although it occupies no file bytes; counting it would
    // push the end too far or reject a good file.
    if (Read32(s, 4) == kSectionNoBits) continue;                              // sh_type
    if (!Extend(end, Read64(s, 24), Read64(s, 32), size)) return std::nullopt;  // sh_offset, sh_size
  }
  return end;
}

uint64_t ContainerScanStart(FileRangeReader& file) {
  const std::optional<uint64_t> end = ElfImageEnd(file);
  // The larger offset wins, so a small image never moves the search in front of the fixed start.
  return end ? std::max(kScanStartOffset, *end) : kScanStartOffset;
}

}  // namespace isp
