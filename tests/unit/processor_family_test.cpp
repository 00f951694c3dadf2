// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/processor_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "packages/page_address.h"
#include "packages/page_value.h"

namespace isp {
namespace {

// ---- the family table ----

// Every row obeys the layout rules: D = L - 4; the page table follows the
// image pages; the identity block follows the table; P families end with the
// 64-byte block, B families with 7 more bytes; plain images are whole pages.
TEST(ProcessorFamilyTable, EveryRowFollowsTheLayoutRules) {
  for (const FamilyInfo& info : AllFamilies()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_EQ(info.dataLength + 4, info.containerLength);
    const char kind = info.name.front();
    if (kind == 'F' || kind == 'R') {
      EXPECT_EQ(info.dataLength, info.imagePages * kPageSize);
      EXPECT_FALSE(info.pageTableOffset);
      continue;
    }
    // ASSERT, not EXPECT, because the optional is dereferenced below; a failure ends the whole
    // test and leaves the later rows unchecked.
    ASSERT_TRUE(info.identityOffset);
    const uint32_t tail = kind == 'B' ? 64 + 7 : 64;
    EXPECT_EQ(info.dataLength, *info.identityOffset + tail);
    // Without a table the identity block sits directly behind the pages. For B50 that is 50 * 128
    // = 6400; the tail of 71 makes 6471 data bytes, and 4 more give its container length 6475.
    if (!info.pageTableOffset) {
      EXPECT_EQ(*info.identityOffset, info.imagePages * kPageSize);
      continue;
    }
    EXPECT_EQ(*info.pageTableOffset, info.imagePages * kPageSize);
    // P5604 has four bytes between its last table entry and the identity block. The entry count
    // does not cover them, so they are added here.
    const uint32_t uninterpreted = info.family == Family::P5604 ? 4 : 0;
    // An entry takes four bytes. 9600 pages and 9500 entries give 1228800 + 38000 = 1266800; the
    // tail of 64 and the final 4 lead to 1266868, the P9600 length used below.
    EXPECT_EQ(*info.identityOffset,
              *info.pageTableOffset + info.pageTableEntries * 4 + uninterpreted);
  }
}

TEST(ProcessorFamilyTable, CountsStayInsideTheImage) {
  for (const FamilyInfo& info : AllFamilies()) {
    SCOPED_TRACE(std::string(info.name));
    // Fewer pages may be written than the image holds: B264 writes 256, yet its pages up to 263
    // have device addresses.
    EXPECT_LE(info.writeCount, info.imagePages);
    EXPECT_LE(info.comparedVerify, info.writeCount);
    EXPECT_LE(info.comparedCompareOnly, info.comparedVerify);
    // Strictly less, so that the compared range has at least one page even in compare-only mode,
    // the shorter of the two.
    EXPECT_LT(info.firstPageCompared, info.comparedCompareOnly);
    EXPECT_LE(info.dataLength, kProgramImageSize);
  }
}

TEST(ProcessorFamilyTable, LengthsAndNamesLeadBackToTheirRow) {
  ASSERT_EQ(AllFamilies().size(), kFamilyCount);
  for (std::size_t i = 0; i < AllFamilies().size(); ++i) {
    const FamilyInfo& info = AllFamilies()[i];
    SCOPED_TRACE(std::string(info.name));
    // The enum value doubles as the row index, so a new family must be inserted at the same
    // position in both.
    EXPECT_EQ(static_cast<std::size_t>(info.family), i);
    // Compares addresses: the lookup has to return the row inside the table, not a copy of it.
    EXPECT_EQ(&GetFamilyInfo(info.family), &info);
    // Holds only while no two rows share a container length, since the length alone has to
    // identify the family.
    EXPECT_EQ(FamilyForLength(info.containerLength), info.family);
    EXPECT_EQ(FamilyForName(info.name), info.family);
  }
}

TEST(ProcessorFamilyTable, LargestFamilyExactlyFillsTheProgramImage) {
  const auto largest = std::max_element(
      AllFamilies().begin(), AllFamilies().end(),
      [](const FamilyInfo& a, const FamilyInfo& b) { return a.dataLength < b.dataLength; });
  EXPECT_EQ(largest->family, Family::P16256);
  EXPECT_EQ(largest->dataLength, kProgramImageSize);
}

TEST(ProcessorFamilyTable, LengthSelectsFamilyOrNothing) {
  // 32768 is the F256 data without its 4 extra bytes and selects nothing. The last row would turn
  // into 32772 if the length were cut to 32 bits, so it proves that the full 64 bits are compared.
  const struct {
    int64_t length;
    std::optional<Family> family;
  } kCases[] = {
      {32772, Family::F256}, {65540, Family::F512},
      {32768, std::nullopt}, {2145860, Family::P16256},
      {6475, Family::B50},   {1266868, Family::P9600},
      {0, std::nullopt},     {-4, std::nullopt},
      {1000, std::nullopt},  {int64_t{32772} + (int64_t{1} << 32), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(FamilyForLength(c.length), c.family);
  }
  EXPECT_EQ(FamilyForName("P44"), std::nullopt);
}

TEST(ProcessorFamilyTable, FamilySets) {
  const std::set<Family> legacy{Family::F256, Family::F512, Family::R224, Family::R448};
  for (const FamilyInfo& info : AllFamilies()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_EQ(IsLegacyFamily(info.family), legacy.contains(info.family));
    const bool pOrB = info.name.front() == 'P' || info.name.front() == 'B';
    // B50 is the one P or B row without a page table.
    EXPECT_EQ(IsTableFamily(info.family), pOrB && info.family != Family::B50);
  }
}

// Rows whose device side departs from the pattern of their neighbours.
TEST(ProcessorFamilyTable, IrregularDeviceSideRows) {
  // Expected write count, page counts for the two modes, first compared page and ready word. The
  // words differ in case and in hyphen or space, so they have to be copied exactly. "SP-Ready" is
  // matched as a substring and is therefore also found inside "ISP-Ready".
  const struct {
    Family family;
    uint32_t writeCount, verify, compareOnly, firstPage;
    std::string_view readyWord;
    bool substring;
  } kCases[] = {
      {Family::R4096, 4096, 4096, 4096, 0, "SP-Ready", true},
      {Family::P1920, 1920, 1920, 1888, 0, "ISP-Ready", false},
      {Family::P1985, 1985, 1985, 1984, 0, "ISP ready", false},
      {Family::P7968, 7968, 7968, 7936, 0, "ISP-Ready", false},
      {Family::P8096, 8096, 8096, 8064, 0, "ISP-Ready", false},
      {Family::P9600, 9600, 9600, 9500, 0, "ISP ready", false},
      {Family::B64, 64, 64, 64, 20, "ISP READY", false},
      {Family::B264, 256, 256, 256, 20, "ISP READY", false},
      {Family::F512, 512, 512, 512, 0, "ISP ready", false},
      {Family::R960, 960, 960, 960, 0, "ISP-Ready", false},
  };
  for (const auto& c : kCases) {
    const FamilyInfo& info = GetFamilyInfo(c.family);
    SCOPED_TRACE(std::string(info.name));
    EXPECT_EQ(info.writeCount, c.writeCount);
    EXPECT_EQ(PageCount(info, true), c.verify);
    EXPECT_EQ(PageCount(info, false), c.compareOnly);
    EXPECT_EQ(info.firstPageCompared, c.firstPage);
    EXPECT_EQ(info.readyWord, c.readyWord);
    EXPECT_EQ(info.readyWordIsSubstring, c.substring);
  }
}

// ---- page addresses ----

struct AddressCase {
  Family family;
  uint32_t page;
  uint32_t address;
  std::vector<uint8_t> bytes;
};

TEST(PageAddress, DeviceAddressAndRequestBytes) {
  // Pages do not always follow one another in the device. B264 page 255 is 0x8000 + 255 * 0x80 =
  // 0xFF80, but page 256 starts again at 0x4000, which puts page 263 at 0x4000 + 7 * 0x80 =
  // 0x4380. The F and R rows send the low address byte first, the P and B rows the high byte
  // first.
  const AddressCase kCases[] = {
      {Family::B264, 255, 0xFF80, {0x00, 0xFF, 0x80}},
      {Family::B264, 256, 0x4000, {0x00, 0x40, 0x00}},
      {Family::B264, 263, 0x4380, {0x00, 0x43, 0x80}},
      {Family::B1040, 1023, 0x27F80, {0x02, 0x7F, 0x80}},
      {Family::B1040, 1024, 0x4000, {0x00, 0x40, 0x00}},
      {Family::B1024, 1023, 0x27F80, {0x02, 0x7F, 0x80}},
      {Family::B50, 0, 0x8700, {0x00, 0x87, 0x00}},
      {Family::B1000, 1, 0x8C80, {0x00, 0x8C, 0x80}},
      {Family::R224, 1, 0x8080, {0x80, 0x80}},
      {Family::R448, 0, 0x1000, {0x00, 0x10}},
      {Family::F256, 255, 0x7F80, {0x80, 0x7F}},
      {Family::R960, 3, 0x180, {0x80, 0x01, 0x00}},
      {Family::R4096, 4095, 0x7FF80, {0x80, 0xFF, 0x07}},
      {Family::P224, 3, 0x180, {0x00, 0x01, 0x80}},
      {Family::P16256, 16255, 0x1FBF80, {0x1F, 0xBF, 0x80}},
  };
  for (const AddressCase& c : kCases) {
    const FamilyInfo& info = GetFamilyInfo(c.family);
    SCOPED_TRACE(std::string(info.name) + " page " + std::to_string(c.page));
    EXPECT_EQ(PageDeviceAddress(info, c.page), c.address);
    const PageAddressBytes encoded = EncodePageAddress(info, c.page);
    // Only the first `size` bytes count: two for F256, R224 and R448, three for the other rows.
    // Comparing vectors checks the size as well.
    EXPECT_EQ(std::vector<uint8_t>(encoded.bytes.begin(), encoded.bytes.begin() + encoded.size),
              c.bytes);
  }
}

// ---- page values ----

std::array<uint8_t, kPageSize> FilledPage(uint8_t start, uint8_t step) {
  std::array<uint8_t, kPageSize> page{};
  // The cast keeps the low 8 bits. Start 0 and step 1 give 0x00 to 0x7F over the 128 bytes; step 0
  // repeats the start value.
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(start + i * step);
  return page;
}

// Single rounds worked by hand: add, fold bits 7..14 in at bit 4, add i mod 7, rotate.
TEST(RollingPageSum, OneRoundByHand) {
  const struct {
    uint32_t sum;
    uint8_t byte;
    uint32_t index;
    uint32_t expected;
  } kCases[] = {
      {0x00000000, 0x00, 1, 0x00000002},  // only i mod 7 and the rotation
      {0x00000080, 0x00, 0, 0x00000120},  // 0x80 ^ 0x10 = 0x90, rotated
      {0x00003F80, 0x00, 8, 0x000070E2},  // 0x3F80 ^ 0x7F0 = 0x3870, + 1, rotated
      {0x80000000, 0x01, 6, 0x0000000F},  // the top bit re-enters at bit 0
      {0xFFFFFFFF, 0x02, 3, 0x00000008},  // the sum wraps
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RollingSumStep(c.sum, c.byte, c.index), c.expected) << std::hex << c.sum;
  }
}

TEST(RollingPageSum, WholePages) {
  EXPECT_EQ(RollingPageSum(0, FilledPage(0, 1)), 0x77B76EC8u);
  EXPECT_EQ(RollingPageSum(0xDEADBEEF, FilledPage(0xFF, 0)), 0xBC3EE5D0u);
  // An all-zero page still changes the seed, because the index term and the rotation act without
  // any data.
  EXPECT_EQ(RollingPageSum(0x4800, FilledPage(0, 0)), 0x6252004Au);
}

TEST(RollingPageSum, SeedsByFamily) {
  // The seed is an address that grows by 128 per page: B50 page 2 gives 0x8700 + 256 = 0x8800.
  // P9600 restarts at 0x4800 on page 9500, so page 9599 is 99 steps further on.
  const struct {
    Family family;
    uint32_t page;
    uint32_t seed;
  } kCases[] = {
      {Family::B50, 0, 0x8700},
      {Family::B50, 2, 0x8800},
      {Family::P5604, 2016, 2016 * 128},
      {Family::P9600, 9500, 0x4800},
      {Family::P9600, 9599, 0x4800 + 99 * 128},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RollingSumSeed(GetFamilyInfo(c.family), c.page), c.seed) << c.page;
  }
}

// The table entry is the rolling sum seeded with the shared seed XOR the device address.
TEST(RollingPageSum, TablePageValueUsesTheDeviceAddress) {
  const auto ramp = FilledPage(0, 1);
  // Page 256 has address 0x4000, so the seed becomes 0x12345678 ^ 0x4000 = 0x12341678. Counting
  // straight on from 0x8000 would give 0x10000 and another sum.
  EXPECT_EQ(TablePageValue(0x12345678, GetFamilyInfo(Family::B264), 256, ramp), 0xA73DB7EDu);
  EXPECT_EQ(TablePageValue(0x12345678, GetFamilyInfo(Family::P224), 3, ramp), 0x9AD3FB7Du);
}

TEST(PageValueSource, ResolvedPerPageAndMode) {
  using enum PageValueSource;
  // The mode matters for P5604: page 0 uses the rolling sum when verifying, while page 1983 uses
  // the table in compare-only mode. P9600 switches by page instead, at 9500, whatever the mode.
  const struct {
    Family family;
    uint32_t page;
    bool verify;
    PageValueSource source;
  } kCases[] = {
      {Family::P5604, 1983, false, Table},   {Family::P5604, 2016, false, RollingSum},
      {Family::P5604, 0, true, RollingSum},  {Family::P9600, 9499, false, Table},
      {Family::P9600, 9499, true, Table},    {Family::P9600, 9500, true, RollingSum},
      {Family::B50, 7, true, RollingSum},    {Family::F256, 7, false, Fingerprint},
      {Family::R4096, 7, true, Fingerprint}, {Family::P448, 7, true, Table},
      {Family::B1040, 1030, false, Table},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(GetFamilyInfo(c.family).name) + " page " + std::to_string(c.page));
    EXPECT_EQ(PageValueSourceFor(GetFamilyInfo(c.family), c.page, c.verify), c.source);
  }
}

TEST(PageTableEntry, ReadsLeastSignificantByteFirst) {
  const FamilyInfo& p224 = GetFamilyInfo(Family::P224);
  std::vector<uint8_t> data(p224.dataLength, 0);
  const std::array<uint8_t, 4> entry{0x78, 0x56, 0x34, 0x12};
  std::copy(entry.begin(), entry.end(), data.begin() + *p224.pageTableOffset + 3 * 4);
  EXPECT_EQ(PageTableEntry(p224, data, 3), 0x12345678u);
  // An entry of zero bytes is a value, distinct from the nullopt that stands for no entry.
  EXPECT_EQ(PageTableEntry(p224, data, 2), 0u);
  // The identity block follows the table, so there are bytes to read at this index; only the entry
  // count can refuse it.
  EXPECT_EQ(PageTableEntry(p224, data, 224), std::nullopt);  // beyond the entries
  // The 12 table bytes left hold entries 0 to 2.
  EXPECT_EQ(PageTableEntry(p224, std::span(data).first(*p224.pageTableOffset + 12), 3),
            std::nullopt);  // data cut inside the entry
  // Neither family has a table, so the answer is nullopt however long the data is.
  EXPECT_EQ(PageTableEntry(GetFamilyInfo(Family::F256), data, 0), std::nullopt);
  EXPECT_EQ(PageTableEntry(GetFamilyInfo(Family::B50), data, 0), std::nullopt);
}

}  // namespace
}  // namespace isp
