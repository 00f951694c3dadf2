// SPDX-License-Identifier: GPL-2.0-or-later
// Flash memory of the simulated devices: erase and write like flash, the
// boot loaders' page addresses, and the page values a device proves its pages
// with.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/shared_values.h"
#include "packages/image_fingerprint.h"
#include "packages/page_value.h"
#include "sim/flash_memory.h"
#include "support/bytes.h"
#include "support/package_files.h"

namespace isp::sim {
namespace {

using enum Family;

std::array<uint8_t, kPageSize> Filled(uint8_t value) {
  std::array<uint8_t, kPageSize> page{};
  page.fill(value);
  return page;
}

// Programming can only turn ones into zeros, so a second write combines with the first, and only
// an erase brings bits back to one.
TEST(DeviceFlashTest, StartsErasedAndWritesOnlyClearBits) {
  FlashMemory flash(P224);
  EXPECT_EQ(flash.Bytes().size(), 224u * kPageSize);
  EXPECT_FALSE(flash.FirstDirtyPage().has_value());

  flash.ProgramPage(3, Filled(0xF0));
  flash.ProgramPage(3, Filled(0x3C));  // a second write without erase
  EXPECT_EQ(flash.Page(3)[0], 0x30);   // 0xF0 AND 0x3C
  EXPECT_EQ(flash.FirstDirtyPage(), 3u);
  EXPECT_TRUE(flash.IsPageBlank(2));

  flash.EraseProgramArea();
  // Looks at the last byte of the page, so an erase that stops short of the page end is caught.
  EXPECT_EQ(flash.Page(3)[127], 0xFF);
  EXPECT_FALSE(flash.FirstDirtyPage().has_value());
}

TEST(DeviceFlashTest, ProgrammingPastTheEndIsLeftOut) {
  FlashMemory flash(B50);
  const std::vector<uint8_t> bytes(300, 0x00);
  // Only the first 10 of the 300 bytes fit. The byte just before the start must stay erased, and
  // the other 290 must be dropped without running past the memory.
  flash.Program(flash.Bytes().size() - 10, bytes);
  EXPECT_EQ(flash.Bytes().back(), 0x00);
  EXPECT_EQ(flash.Bytes()[flash.Bytes().size() - 11], 0xFF);
  // B50 has pages 0 to 49. Page 0 is checked afterwards to show that the number does not wrap
  // round to the start.
  flash.ProgramPage(50, Filled(0x00));  // no page 50
  EXPECT_EQ(flash.Page(0)[0], 0xFF);
}

TEST(DeviceFlashTest, EraseLeavesTheBootLoaderPagesOfBasedFamilies) {
  // B64 writes from page 20 on: pages below belong to the boot loader.
  FlashMemory flash(B64);
  // Writing below page 20 is possible here; what differs is that the search for dirty pages and
  // the erase both pass over it.
  flash.ProgramPage(5, Filled(0x12));
  flash.ProgramPage(20, Filled(0x34));
  // Page 5 is not blank either, but the search starts at the family's first writable page and so
  // reports 20.
  EXPECT_EQ(flash.FirstDirtyPage(), 20u);
  flash.EraseProgramArea();
  EXPECT_EQ(flash.Page(5)[0], 0x12);
  EXPECT_EQ(flash.Page(20)[0], 0xFF);
}

// The page is empty where the address names none: outside the family's range, or not at the start
// of a page.
struct AddressCase {
  Family family;
  uint32_t address;
  std::optional<uint32_t> page;
};

class DeviceFlashAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(DeviceFlashAddressTest, NamesThePageOrNone) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(FlashMemory(c.family).PageAt(c.address), c.page)
      << GetFamilyInfo(c.family).name << " 0x" << std::hex << c.address;
}

// Pages are 128 bytes, counted from a base that depends on the family. For B50 the base is 0x8700,
// so 0x8680 lies below it. B264 has a second range: 0x4380 is 0x380 past 0x4000, seven pages,
// giving 256 + 7 = 263, while 0x4400 would be page 264, one too many. For P224, 0x0181 is refused
// because it is not a page start, and 224 * 128 is the first address past the end.
INSTANTIATE_TEST_SUITE_P(
    Families, DeviceFlashAddressTest,
    testing::Values(AddressCase{R224, 0x8080, 1}, AddressCase{R224, 0x7F80, std::nullopt},
                    AddressCase{R448, 0x1000, 0}, AddressCase{R960, 0x0180, 3},
                    AddressCase{P224, 0x0180, 3}, AddressCase{P224, 0x0181, std::nullopt},
                    AddressCase{P224, 224 * 128, std::nullopt}, AddressCase{B50, 0x8700, 0},
                    AddressCase{B50, 0x8680, std::nullopt}, AddressCase{B264, 0xFF80, 255},
                    AddressCase{B264, 0x4000, 256}, AddressCase{B264, 0x4380, 263},
                    AddressCase{B264, 0x4400, std::nullopt}, AddressCase{B1040, 0x27F80, 1023},
                    AddressCase{B1040, 0x4000, 1024}, AddressCase{B256, 0x8A00, 20},
                    AddressCase{B256, 0x4000, std::nullopt}, AddressCase{B800, 0x9000, 0},
                    AddressCase{B1000, 0x8C80, 1},
                    // The 32 KB part repeats in its 64 KB space: 0xFF80 is its last page.
                    AddressCase{F256, 0xFF80, 255}, AddressCase{F512, 0xFF80, 511}));

// The value holds the fingerprint in its upper half and the complement of each byte in the lower
// half, in the same order. A fingerprint of 0x1234 gives 0x1234EDCB: 0x12 + 0xED and 0x34 + 0xCB
// are both 0xFF.
TEST(DeviceFlashTest, FingerprintValueCarriesItsComplements) {
  FlashMemory flash(F256);
  const std::vector<uint8_t> bytes = test::RandomBytes(kPageSize, 7);
  flash.Program(5 * kPageSize, bytes);
  const uint32_t value = flash.PageValue(5, PageValueSource::Fingerprint, 0);
  const uint16_t fingerprint = FingerprintOf(bytes);
  EXPECT_EQ(value >> 24, fingerprint >> 8u);
  EXPECT_EQ(value >> 16 & 0xFF, fingerprint & 0xFFu);
  EXPECT_EQ((value >> 24) + (value >> 8 & 0xFF), 0xFFu);
  EXPECT_EQ((value >> 16 & 0xFF) + (value & 0xFF), 0xFFu);
}

TEST(DeviceFlashTest, TableValueMatchesThePackagesPageTable) {
  // The packer writes the table; the device computes the same value from
  // what its flash holds, and a changed byte changes it.
  for (Family family : {P224, B64, B264, P9600}) {
    const FamilyInfo& info = GetFamilyInfo(family);
    const std::vector<uint8_t> data = test::MakePackageData(family, test::Kind3(12));
    FlashMemory flash(family);
    // The package data also carries the page table, so just the part that fits the flash is
    // programmed; first() requires the data to be at least that long.
    flash.Program(0, std::span<const uint8_t>(data).first(flash.Bytes().size()));
    const uint32_t seed = BuiltInSharedValues().pageValueSeed;
    // The last page that is both written and listed in the table. The smaller count decides, and
    // the subtraction turns the count into a page index.
    const uint32_t lastTablePage = std::min(info.writeCount, info.pageTableEntries) - 1;
    for (uint32_t page : {info.firstPageCompared, lastTablePage}) {
      EXPECT_EQ(flash.PageValue(page, PageValueSource::Table, seed),
                PageTableEntry(info, data, page))
          << info.name << " page " << page;
    }
    const uint32_t before = flash.PageValue(info.firstPageCompared, PageValueSource::Table, seed);
    const std::array<uint8_t, 1> zero{0x00};
    // Writing 0x00 needs no erase first, since it only clears bits. Whatever nonzero byte was
    // there is changed.
    flash.Program(std::size_t{info.firstPageCompared} * kPageSize + 17, zero);
    // If the package already holds 0x00 at this place, the write changes nothing and the value
    // rightly stays the same, so the comparison is skipped.
    if (data[std::size_t{info.firstPageCompared} * kPageSize + 17] != 0x00) {
      EXPECT_NE(flash.PageValue(info.firstPageCompared, PageValueSource::Table, seed), before);
    }
  }
}

// The sum over equal bytes depends on its start value, and each family derives that differently.
// For B50 it is the page's address, 0x8700 + 2 * 128 = 0x8800; for P5604 it is the byte offset
// 2016 * 128 = 258,048.
TEST(DeviceFlashTest, RollingSumUsesTheFamilysSeed) {
  const std::vector<uint8_t> bytes = test::RandomBytes(kPageSize, 3);
  // A view with a fixed length, not a copy: bytes must hold a full page and outlive it.
  const std::span<const uint8_t, kPageSize> page(bytes.data(), kPageSize);

  FlashMemory b50(B50);
  b50.Program(2 * kPageSize, bytes);
  EXPECT_EQ(b50.PageValue(2, PageValueSource::RollingSum, 0),
            RollingPageSum(0x8700 + 2 * 128, page));

  FlashMemory p9600(P9600);
  p9600.Program(9500 * kPageSize, bytes);
  // The start value expected here is 0x4800, not the page's byte offset, which would be 9500 * 128
  // = 1,216,000.
  EXPECT_EQ(p9600.PageValue(9500, PageValueSource::RollingSum, 0), RollingPageSum(0x4800, page));

  FlashMemory p5604(P5604);
  p5604.Program(2016 * kPageSize, bytes);
  EXPECT_EQ(p5604.PageValue(2016, PageValueSource::RollingSum, 0),
            RollingPageSum(2016 * 128, page));
}

}  // namespace
}  // namespace isp::sim
