// SPDX-License-Identifier: GPL-2.0-or-later
// The end of the executable's ELF image, where the search for containers
// starts, and the fall-back to the fixed scan start for anything that is not
// a well-formed little-endian ELF64 lying wholly inside its file.

#include "packages/elf_image_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "packages/container_scan.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr ContainerSeeds kElfSeeds{0x0E1F0001, 0x0E1F0002};

struct Segment {
  uint64_t offset, fileSize;
};
struct Section {
  uint32_t type;
  uint64_t offset, size;
};
constexpr uint32_t kProgBits = 1;
constexpr uint32_t kNoBits = 8;

// The headers of a small ELF64 executable; its image ends at kImageEnd,
// behind the scan start, with the section table last as a linker lays it out.
struct ElfLayout {
  bool magic = true;
  uint8_t elfClass = 2, byteOrder = 1, identVersion = 1;
  uint32_t version = 1;
  uint16_t headerSize = 64;
  uint64_t programOffset = 64;
  uint16_t programEntrySize = 56;
  std::optional<uint16_t> programCount;  // none: the number of segments below
  uint64_t sectionOffset = 0x5F000;
  uint16_t sectionEntrySize = 64;
  std::optional<uint16_t> sectionCount;  // none: the number of sections below
  std::vector<Segment> segments = {{0, 0x1000}, {0x1000, 0x20000}};
  std::vector<Section> sections = {{0, 0, 0},
                                   {kProgBits, 0x1000, 0x20000},
                                   {kNoBits, 0x21000, 0x100000},  // .bss: no bytes in the file
                                   {kProgBits, 0x21000, 0x3E000}};
};
constexpr uint64_t kImageEnd = 0x5F000 + 4 * 64;

void Put(Bytes& b, uint64_t at, uint64_t value, int width) {
  if (b.size() < at + static_cast<uint64_t>(width)) b.resize(at + static_cast<uint64_t>(width));
  for (int i = 0; i < width; ++i) b[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The image's bytes: headers and tables where the layout puts them, 0x90
// elsewhere, `size` bytes in all (0: up to the last header written).
Bytes BuildElf(const ElfLayout& l, uint64_t size = kImageEnd) {
  Bytes b(64, 0);
  b[0] = l.magic ? 0x7F : 0x7E, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[4] = l.elfClass, b[5] = l.byteOrder, b[6] = l.identVersion;
  const uint16_t programCount = l.programCount.value_or(static_cast<uint16_t>(l.segments.size()));
  const uint16_t sectionCount = l.sectionCount.value_or(static_cast<uint16_t>(l.sections.size()));
  Put(b, 16, 2, 2);  // ET_EXEC
  Put(b, 18, 62, 2);  // x86-64
  Put(b, 20, l.version, 4);
  Put(b, 32, l.programOffset, 8);
  Put(b, 40, l.sectionOffset, 8);
  Put(b, 52, l.headerSize, 2);
  Put(b, 54, l.programEntrySize, 2);
  Put(b, 56, programCount, 2);
  Put(b, 58, l.sectionEntrySize, 2);
  Put(b, 60, sectionCount, 2);
  Bytes file(std::max<uint64_t>(size, 64), 0x90);
  std::copy(b.begin(), b.end(), file.begin());
  if (size == 0) file.resize(64);
  auto put = [&file, size](uint64_t at, uint64_t value, int width) {
    if (size != 0 && at + static_cast<uint64_t>(width) > file.size()) return;  // cut off by the file's end
    Put(file, at, value, width);
  };
  // A table at offset 0 would overwrite the header: it is left out.
  for (std::size_t i = 0; l.programOffset != 0 && i < l.segments.size(); ++i) {
    const uint64_t at = l.programOffset + i * 56;
    put(at, 1, 4);  // PT_LOAD
    put(at + 8, l.segments[i].offset, 8);
    put(at + 32, l.segments[i].fileSize, 8);
  }
  for (std::size_t i = 0; l.sectionOffset != 0 && i < l.sections.size(); ++i) {
    const uint64_t at = l.sectionOffset + i * 64;
    put(at + 4, l.sections[i].type, 4);
    put(at + 24, l.sections[i].offset, 8);
    put(at + 32, l.sections[i].size, 8);
  }
  return file;
}

class ElfFile : public ::testing::Test {
 protected:
  std::optional<uint64_t> EndOf(const Bytes& bytes) {
    FileRangeReader reader(dir_.Write("isp", bytes));
    return ElfImageEnd(reader);
  }
  TempDir dir_;
};

struct EndCase {
  const char* name;
  std::function<void(ElfLayout&)> change;
  std::optional<uint64_t> end;  // none: not taken for an ELF image
  uint64_t fileSize = kImageEnd;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max() - 0xFF;

const EndCase kEndCases[] = {
    {"SectionTableEndsTheImage", [](ElfLayout&) {}, kImageEnd},
    {"ImageFollowedByMoreBytes", [](ElfLayout&) {}, kImageEnd, kImageEnd + 5000},
    {"SegmentReachesFurthest", [](ElfLayout& l) { l.segments[1].fileSize = 0x5F800 - 0x1000; }, 0x5F800,
     0x60000},
    {"SectionReachesFurthest", [](ElfLayout& l) { l.sectionOffset = 0x40000; }, 0x5F000},
    {"ProgramTableReachesFurthest", [](ElfLayout& l) { l.programOffset = kImageEnd; },
     kImageEnd + 2 * 56, kImageEnd + 2 * 56},
    {"NoSectionTable",
     [](ElfLayout& l) {
       l.sections.clear();
       l.sectionOffset = 0;
     },
     0x21000},
    {"NoBitsSectionPastTheFileIsNoFileByte", [](ElfLayout& l) { l.sections[2].size = kHuge; }, kImageEnd},
    {"NotElf", [](ElfLayout& l) { l.magic = false; }, std::nullopt},
    {"ElfVersionZero", [](ElfLayout& l) { l.version = 0; }, std::nullopt},
    {"Elf32", [](ElfLayout& l) { l.elfClass = 1; }, std::nullopt},
    {"BigEndian", [](ElfLayout& l) { l.byteOrder = 2; }, std::nullopt},
    {"UnknownIdentVersion", [](ElfLayout& l) { l.identVersion = 0; }, std::nullopt},
    {"HeaderSizeBelow64", [](ElfLayout& l) { l.headerSize = 52; }, std::nullopt},
    {"SectionTableReachesPastTheFile", [](ElfLayout&) {}, std::nullopt, kImageEnd - 1},
    {"SectionReachesPastTheFile", [](ElfLayout& l) { l.sections[3].size = 0x60000; }, std::nullopt},
    {"SegmentReachesPastTheFile", [](ElfLayout& l) { l.segments[0].fileSize = kImageEnd + 1; }, std::nullopt},
    {"SectionOffsetPlusSizeOverflows",
     [](ElfLayout& l) { l.sections[1] = {kProgBits, kHuge, 0x200}; }, std::nullopt},
    {"SegmentSizeOverflows", [](ElfLayout& l) { l.segments[1] = {0x1000, kHuge}; }, std::nullopt},
    {"ProgramTableOffsetOverflows", [](ElfLayout& l) { l.programOffset = kHuge; }, std::nullopt},
    {"ExtendedSectionNumbering",
     [](ElfLayout& l) {
       l.sections.resize(1);
       l.sections[0].size = 4;  // the real count, in section 0
       l.sectionCount = 0;
     },
     std::nullopt},
    {"ExtendedProgramNumbering", [](ElfLayout& l) { l.programCount = 0xFFFF; }, std::nullopt},
    {"ProgramTableWithoutCount", [](ElfLayout& l) { l.programCount = 0; }, std::nullopt},
    {"MoreSectionsThanTheBound",
     [](ElfLayout& l) {
       l.sectionOffset = 0x1000;
       l.sections.resize(kMaxElfHeaders + 1);
     },
     std::nullopt},
    {"ProgramEntrySizeOf32Bits", [](ElfLayout& l) { l.programEntrySize = 32; }, std::nullopt},
    {"SectionEntrySizeOf32Bits", [](ElfLayout& l) { l.sectionEntrySize = 40; }, std::nullopt},
    {"SectionCountWithoutTable", [](ElfLayout& l) { l.sectionOffset = 0; }, std::nullopt},
};

class ElfEndCases : public ElfFile, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ElfEndCases, EndOrFallBack) {
  const EndCase& c = GetParam();
  ElfLayout layout;
  c.change(layout);
  EXPECT_EQ(EndOf(BuildElf(layout, c.fileSize)), c.end);
}

INSTANTIATE_TEST_SUITE_P(Headers, ElfEndCases, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ElfFile, NotElfOrTooShort) {
  EXPECT_EQ(EndOf({}), std::nullopt);
  EXPECT_EQ(EndOf(Bytes(63, 0x7F)), std::nullopt);
  Bytes headerOnly = BuildElf(ElfLayout{}, 0);
  EXPECT_EQ(EndOf(headerOnly), std::nullopt);  // its tables lie past the file
}

// A program linked here: nothing is appended to it, so its image is the whole file.
TEST_F(ElfFile, OurOwnProgramEndsAtItsFileSize) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  FileRangeReader reader(self.string());
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(ElfImageEnd(reader), std::filesystem::file_size(self));
  // The tables are read whole: a few reads, not one per header.
  EXPECT_LE(reader.ReadCount(), 3u);
}

// ---- where the scan starts ----

Bytes SealedB50(uint32_t seed) {
  return SealContainer(RandomBytes(GetFamilyInfo(Family::B50).dataLength, seed), kElfSeeds);
}

void PlaceAt(Bytes& file, uint64_t at, const Bytes& what) {
  if (file.size() < at + what.size()) file.resize(at + what.size(), 0x5A);
  std::copy(what.begin(), what.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

struct ScanCase {
  const char* name;
  std::function<Bytes()> build;
  int32_t firstLength;    // L of package 1; 0: no package
  uint32_t packages;      // how many packages the scan finds
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

const int32_t kB50 = static_cast<int32_t>(GetFamilyInfo(Family::B50).containerLength);

// A container inside the ELF image region could only be part of the program
// itself: the tool scans its own executable, whose image never holds a marker
// and whose containers the packaging step appends behind the image.
const ScanCase kScanCases[] = {
    {"ContainersAppendedBehindTheImage",
     [] {
       Bytes f = BuildElf(ElfLayout{});
       PlaceAt(f, f.size(), SealedB50(1));
       PlaceAt(f, f.size(), SealedB50(2));
       return f;
     },
     kB50, 2},
    {"ContainerInsideTheImageIsNotFoundTheOneBehindIs",
     [] {
       Bytes f = BuildElf(ElfLayout{});
       PlaceAt(f, 0x50000, SealedB50(1));
       PlaceAt(f, kImageEnd, SealedB50(1));
       return f;
     },
     kB50, 1},
    {"ContainerInsideTheImageOnly",
     [] {
       Bytes f = BuildElf(ElfLayout{});
       PlaceAt(f, 0x50000, SealedB50(1));
       return f;
     },
     0, 0},
    {"NotElfWithAContainerAtTheScanStart",
     [] {
       Bytes f(kScanStartOffset, 0x90);
       PlaceAt(f, kScanStartOffset, SealedB50(1));
       return f;
     },
     kB50, 1},
    {"MalformedElfFallsBackToTheScanStart",
     [] {
       ElfLayout big;
       big.byteOrder = 2;
       Bytes f = BuildElf(big);
       PlaceAt(f, 0x50000, SealedB50(1));
       return f;
     },
     kB50, 1},
    {"SmallElfStillScansFromTheScanStart",
     [] {
       ElfLayout small;
       small.segments = {{0, 0x800}};
       small.sections = {{0, 0, 0}, {kProgBits, 0x100, 0x700}};
       small.sectionOffset = 0x800;
       Bytes f = BuildElf(small, 0x800 + 2 * 64);
       PlaceAt(f, 0x2000, SealedB50(1));  // behind the image but before the scan start
       PlaceAt(f, kScanStartOffset, SealedB50(2));
       return f;
     },
     kB50, 1},
    {"MarkerBehindTheImageWithinTheLastEightBytes",
     [] {
       Bytes f = BuildElf(ElfLayout{});
       PlaceAt(f, f.size(), SealedB50(1));
       f.resize(kImageEnd + kContainerHeaderSize + 3);  // the marker ends 8 bytes before the end
       return f;
     },
     0, 0},
};

class ScanStart : public ElfFile, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanStart, FindsOnlyContainersBehindTheImage) {
  const ScanCase& c = GetParam();
  const std::string path = dir_.Write("isp", c.build());
  Bytes image(kProgramImageSize);
  const ContainerRead first = ReadPackageFromExecutable(path, 1, kElfSeeds, image);
  EXPECT_EQ(first.status, c.firstLength != 0 ? ReadStatus::Found : ReadStatus::NotFound);
  EXPECT_EQ(first.length, c.firstLength);
  uint32_t found = 0;
  ScanResume resume;
  while (found < 5 && ReadPackageFromExecutable(path, found + 1, kElfSeeds, image, &resume).status == ReadStatus::Found) {
    ++found;
  }
  EXPECT_EQ(found, c.packages);
  EXPECT_EQ(LocatePackageInExecutable(path, c.packages + 1).status, ReadStatus::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Files, ScanStart, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST_F(ElfFile, ScanStartIsNeverBeforeTheFixedOffset) {
  ElfLayout small;
  small.segments = {{0, 0x800}};
  small.sections = {{0, 0, 0}};
  small.sectionOffset = 0x800;
  FileRangeReader smallElf(dir_.Write("small", BuildElf(small, 0x800 + 64)));
  EXPECT_EQ(ContainerScanStart(smallElf), kScanStartOffset);
  FileRangeReader elf(dir_.Write("elf", BuildElf(ElfLayout{})));
  EXPECT_EQ(ContainerScanStart(elf), kImageEnd);
  FileRangeReader missing(dir_.File("none"));
  EXPECT_EQ(ContainerScanStart(missing), kScanStartOffset);
}

}  // namespace
}  // namespace isp::test
