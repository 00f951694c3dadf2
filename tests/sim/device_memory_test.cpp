// SPDX-License-Identifier: GPL-2.0-or-later
// The boot loader's memory commands: unlock, mass erase, blank check with its
// progress, page write by the family's address form, and page values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/image_fingerprint.h"
#include "packages/page_address.h"
#include "packages/page_value.h"
#include "sim/device_factory.h"
#include "sim/support/device_fixture.h"
#include "support/bare_device.h"
#include "support/package_files.h"

namespace isp::sim {
namespace {

using enum Family;
using scripted::Ack;
using scripted::Concat;
using scripted::DeviceFixture;

// Takes simulated boot loaders through erase, blank check, write and page value, and compares the
// answers with values computed from the image on the test's side. Make builds the device and must
// come before Command, which sends one command and returns the reply; a refusal shows as an empty
// reply. Unlock state, flash contents and counters belong to the device, so the order of commands
// within a test is part of what it checks.
const std::vector<uint8_t> kStmUnlock1{0x28, 0x45, 0x67, 0x01, 0x23};
// The second half has its own code, 0x54 against 0x28. Both halves are needed, the first one
// first.
const std::vector<uint8_t> kStmUnlock2{0x54, 0xCD, 0xEF, 0x89, 0xAB};

// The encoded address sits in a fixed buffer, and its length depends on the family: F256 takes two
// bytes, B64 three. Bytes beyond size must not be sent, or the page data would start at the wrong
// place.
std::vector<uint8_t> AddressOf(Family family, uint32_t page) {
  const PageAddressBytes address = EncodePageAddress(GetFamilyInfo(family), page);
  return {address.bytes.begin(), address.bytes.begin() + address.size};
}

// Page 25 of 128-byte pages covers the bytes 3200 to 3327. The image must reach the end of the
// page, as nothing is checked here.
std::vector<uint8_t> PageOf(const std::vector<uint8_t>& image, uint32_t page) {
  return {image.begin() + page * kPageSize, image.begin() + (page + 1) * kPageSize};
}

std::vector<uint8_t> BigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

class DeviceMemoryTest : public testing::Test, protected DeviceFixture {};

// What a correct page must answer, computed on the package side.
struct ValueCase {
  Family family;
  uint16_t type;
  // Empty when the family erases on 'k' alone. The test looks at unlock1 to decide, so the two are
  // filled in together.
  std::vector<uint8_t> unlock1, unlock2;
};

class DeviceMemoryCycleTest : public testing::TestWithParam<ValueCase>, protected DeviceFixture {};

TEST_P(DeviceMemoryCycleTest, EraseBlankCheckWriteAndProveEachPage) {
  const ValueCase& c = GetParam();
  const FamilyInfo& info = GetFamilyInfo(c.family);
  const std::vector<uint8_t> package =
      info.identityOffset ? isp::test::MakePackageData(c.family, isp::test::Kind3(c.type))
                          : isp::test::RandomBytes(info.dataLength, 21);
  DeviceOptions options = BareDevice(c.family, c.type);
  options.program = isp::test::RandomBytes(std::size_t{info.imagePages} * kPageSize, 99);
  Make(options);
  EXPECT_EQ(KeyExchange(0x600DF00D), Ack());

  if (!c.unlock1.empty()) {
    EXPECT_EQ(Command(c.unlock1), Ack());
    EXPECT_EQ(Command(c.unlock2), Ack());
  }
  EXPECT_EQ(Command({'k'}), Ack());
  EXPECT_FALSE(Device().Flash().FirstDirtyPage().has_value());

  const std::vector<uint8_t> progress = Command({0x95});
  const std::size_t pages = info.writeCount - info.firstPageCompared;
  ASSERT_EQ(progress.size(), (pages + 1) / 2 + 1);
  EXPECT_EQ(progress.back(), '+');
  EXPECT_TRUE(
      std::all_of(progress.begin(), progress.end() - 1, [](uint8_t b) { return b == '.'; }));

  for (uint32_t page : {info.firstPageCompared, info.writeCount - 1}) {
    const std::vector<uint8_t> bytes = PageOf(package, page);
    EXPECT_EQ(Command(Concat({{'#'}, AddressOf(c.family, page), bytes})), Ack()) << page;
    const std::vector<uint8_t> reply = Command(Concat({{'L'}, AddressOf(c.family, page)}));
    const std::span<const uint8_t, kPageSize> view(bytes.data(), kPageSize);
    switch (PageValueSourceFor(info, page, false)) {
      case PageValueSource::Fingerprint: {
        const uint16_t f = FingerprintOf(bytes);
        EXPECT_EQ(reply, (std::vector<uint8_t>{
                             static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f),
                             static_cast<uint8_t>(~(f >> 8)), static_cast<uint8_t>(~f)}));
        break;
      }
      case PageValueSource::Table:
        // The packer's page table is the independent witness.
        ASSERT_TRUE(PageTableEntry(info, package, page).has_value());
        EXPECT_EQ(reply, BigEndian(*PageTableEntry(info, package, page))) << page;
        break;
      default:
        EXPECT_EQ(reply, BigEndian(RollingPageSum(RollingSumSeed(info, page), view))) << page;
    }
  }
  EXPECT_EQ(Device().Counters().pageWrites, 2u);
  EXPECT_EQ(Device().Counters().pageRequests, 2u);
}

// The third and fourth members are the unlock pair. P448 and R960 share one, while R4096 and P480
// have their own, and for R4096 the halves even differ in length.
INSTANTIATE_TEST_SUITE_P(
    Families, DeviceMemoryCycleTest,
    testing::Values(ValueCase{P448, 12, kStmUnlock1, kStmUnlock2}, ValueCase{P896, 12, {}, {}},
                    ValueCase{B50, 12, {}, {}}, ValueCase{B264, 12, {}, {}},
                    ValueCase{B1040, 12, {}, {}}, ValueCase{F256, 12, {}, {}},
                    ValueCase{R224, 12, {}, {}}, ValueCase{R960, 12, kStmUnlock1, kStmUnlock2},
                    ValueCase{R4096, 12, {0x49, 0x57}, {0x49, 0x4C, 0x39}},
                    ValueCase{
                        P480, 12, {0x03, 0xEB, 0xCA, 0x5E, 0x3A}, {0x79, 0x61, 0x72, 0x35, 0x80}},
                    ValueCase{P9600, 12, {}, {}}));

TEST_F(DeviceMemoryTest, BlankCheckStopsWithAMinusAtTheFirstWrittenPage) {
  DeviceOptions options = BareDevice(B256);
  Make(options);
  // B256 writes from page 20; a byte in page 25 is found in the third block of two pages.
  EXPECT_EQ(Command(Concat({{'#'}, AddressOf(B256, 25), std::vector<uint8_t>(128, 0x7F)})), Ack());
  EXPECT_EQ(Command({0x95}), (std::vector<uint8_t>{'.', '.', '-'}));
  EXPECT_EQ(Command({'k'}), Ack());
  const std::vector<uint8_t> clean = Command({0x95});
  EXPECT_EQ(clean.size(), 119u);  // 118 dots for pages 20 to 255, then "+"
  EXPECT_EQ(clean.back(), '+');
}

TEST_F(DeviceMemoryTest, EraseNeedsTheWholeUnlockPairFirst) {
  Make(BareDevice(P448));
  EXPECT_TRUE(Command({'k'}).empty());
  EXPECT_EQ(Command(kStmUnlock2), Ack());  // the second key alone opens nothing
  EXPECT_TRUE(Command({'k'}).empty());
  EXPECT_EQ(Command(kStmUnlock1), Ack());
  EXPECT_EQ(Command(kStmUnlock2), Ack());
  EXPECT_EQ(Command({'k'}), Ack());
  EXPECT_EQ(Device().Counters().erasesRefused, 2u);
  EXPECT_EQ(Device().Counters().erases, 1u);

  // Types that skip the pair erase without it; so does a device told not to care.
  Make(BareDevice(P448, 26));
  EXPECT_EQ(Command({'k'}), Ack());
  DeviceOptions open = BareDevice(P448);
  open.eraseNeedsUnlock = false;
  Make(open);
  EXPECT_EQ(Command({'k'}), Ack());
  // Type 262 has its own pair.
  Make(BareDevice(P896, 262));
  EXPECT_TRUE(Command({'k'}).empty());
  EXPECT_EQ(Command({0x30, 0x9F, 0x1B, 0xDB, 0xCC}), Ack());
  EXPECT_EQ(Command({0x19, 0x55, 0x35, 0x42, 0x87}), Ack());
  EXPECT_EQ(Command({'k'}), Ack());
}

TEST_F(DeviceMemoryTest, ModuleFiveUsesTheNewWriteAndEraseCodes) {
  DeviceOptions options = BareDevice(P896);
  options.moduleVersion = "5.00";
  Make(options);
  const std::vector<uint8_t> bytes(128, 0x42);
  EXPECT_TRUE(Command({'k'}).empty());
  EXPECT_EQ(Command({0x8B}), Ack());
  EXPECT_TRUE(Command(Concat({{'#'}, AddressOf(P896, 1), bytes})).empty());
  EXPECT_EQ(Command(Concat({{0x83}, AddressOf(P896, 1), bytes})), Ack());
  EXPECT_EQ(Device().Flash().Page(1)[0], 0x42);

  // P5604 erases with a bank byte after the code.
  Make(BareDevice(P5604));
  EXPECT_TRUE(Command({'k'}).empty());
  EXPECT_EQ(Command({'k', 0x0B}), Ack());
}

TEST_F(DeviceMemoryTest, WritesToAddressesThatNameNoPageAreRefused) {
  Make(BareDevice(B64));
  const std::vector<uint8_t> bytes(128, 0x00);
  EXPECT_TRUE(Command(Concat({{'#'}, {0x00, 0x80, 0x40}, bytes})).empty());  // not a page start
  EXPECT_TRUE(
      Command(Concat({{'#'}, AddressOf(B64, 3), bytes})).empty());  // the boot loader's own page
  EXPECT_TRUE(Command(Concat({{'#'}, {0x01, 0x00, 0x00}, bytes})).empty());  // past the memory
  EXPECT_TRUE(Command(Concat({{'#'}, AddressOf(B64, 20), std::vector<uint8_t>(127, 0)})).empty());
  EXPECT_EQ(Device().Counters().writesRefused, 3u);
  EXPECT_FALSE(Device().Flash().FirstDirtyPage().has_value());
  EXPECT_TRUE(Command({'L', 0x00, 0x80, 0x40}).empty());
}

TEST_F(DeviceMemoryTest, WritingWithoutEraseKeepsClearedBits) {
  Make(BareDevice(P224));
  EXPECT_EQ(Command(Concat({{'#'}, AddressOf(P224, 7), std::vector<uint8_t>(128, 0x0F)})), Ack());
  EXPECT_EQ(Command(Concat({{'#'}, AddressOf(P224, 7), std::vector<uint8_t>(128, 0xF1)})), Ack());
  EXPECT_EQ(Device().Flash().Page(7)[64], 0x01);
}

TEST_F(DeviceMemoryTest, P5604AnswersTheTableForLAndTheRollingSumForC) {
  const std::vector<uint8_t> package = isp::test::MakePackageData(P5604, isp::test::Kind3(12));
  DeviceOptions options = BareDevice(P5604);
  options.program = package;
  Make(options);
  const FamilyInfo& info = GetFamilyInfo(P5604);
  const std::vector<uint8_t> page0 = PageOf(package, 0);
  EXPECT_EQ(Command(Concat({{'L'}, AddressOf(P5604, 0)})),
            BigEndian(*PageTableEntry(info, package, 0)));
  EXPECT_EQ(
      Command(Concat({{'C'}, AddressOf(P5604, 0)})),
      BigEndian(RollingPageSum(0, std::span<const uint8_t, kPageSize>(page0.data(), kPageSize))));
}

TEST_F(DeviceMemoryTest, FingerprintFamilyAnswersTheVersionPageRequest) {
  // "L" 80 FF: the last page, in the 32 KB part as in the 64 KB one.
  for (Family family : {F256, F512}) {
    DeviceOptions options = BareDevice(family);
    options.program = isp::test::RandomBytes(GetFamilyInfo(family).dataLength, 8);
    Make(options);
    const uint16_t f = FingerprintOf(std::span<const uint8_t>(options.program).last(128));
    EXPECT_EQ(Command({'L', 0x80, 0xFF}),
              (std::vector<uint8_t>{static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f),
                                    static_cast<uint8_t>(~(f >> 8)), static_cast<uint8_t>(~f)}));
  }
}

TEST_F(DeviceMemoryTest, ClosingCommandsOfTheFamiliesAreAcknowledged) {
  struct Case {
    Family family;
    uint16_t type;
    std::vector<uint8_t> command;
  };
  for (const Case& c : {Case{B256, 12, {'2'}}, Case{B800, 12, {0xCC, 0x56, 0xAE}},
                        Case{P8064, 12, {0xCC, 0x23, 0x01, 0x67, 0x45, 0xAB, 0x89, 0xEF, 0xCD}},
                        Case{P896, 49, {0x1D, 0x12}}, Case{P896, 92, {0x1D, 0x00}}}) {
    Make(BareDevice(c.family, c.type));
    EXPECT_EQ(Command(c.command), Ack()) << GetFamilyInfo(c.family).name;
  }
  Make(BareDevice(P448));
  EXPECT_TRUE(Command({'2'}).empty());
}

}  // namespace
}  // namespace isp::sim
