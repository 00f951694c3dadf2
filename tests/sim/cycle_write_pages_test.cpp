// SPDX-License-Identifier: GPL-2.0-or-later
// The write step of the cycle itself (the page loop), as the device hears
// it: which pages a whole Program command sends. A page of nothing but 0xFF
// is skipped, except by the families and types that write every page; the
// B families B64, B264, B1040, B256, B512 and B1024 start at page 20.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "packages/page_address.h"
#include "support/cycle_rig.h"
#include "support/hid_cycle_rig.h"
#include "support/running_device.h"

namespace isp::test {
namespace {

constexpr uint8_t kPageWrite = '#';

// Package data of `family` for `type` from a random image whose pages
// `blank` hold nothing but 0xFF.
std::vector<uint8_t> PackageWithBlankPages(Family family, uint16_t type, std::string version, uint32_t seed,
                                           const std::set<uint32_t>& blank) {
  const FamilyInfo& info = GetFamilyInfo(family);
  std::vector<uint8_t> image = RandomBytes(pack::RawImageSize(info), seed);
  for (uint32_t page : blank) {
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize, 0xFF);
  }
  pack::BuildRequest request{family, image, false, Kind3(type, std::move(version)),
                             BuiltInSharedValues().pageValueSeed};
  pack::BuildResult built = pack::BuildPackageData(request);
  EXPECT_TRUE(built.ok()) << built.error;
  return built.data;
}

// The address bytes of a page as one number, in the order they are sent.
template <typename Bytes>
uint32_t AddressKey(const Bytes& bytes, std::size_t offset, std::size_t size) {
  uint32_t key = 0;
  for (std::size_t i = 0; i < size; ++i) key = (key << 8) | bytes[offset + i];
  return key;
}

// The pages whose write commands the device took, in the order they came.
std::vector<uint32_t> PagesWritten(const sim::DeviceCounters& counters, Family family) {
  const FamilyInfo& info = GetFamilyInfo(family);
  std::map<uint32_t, uint32_t> pageAt;
  for (uint32_t page = 0; page < info.writeCount; ++page) {
    const PageAddressBytes address = EncodePageAddress(info, page);
    pageAt[AddressKey(address.bytes, 0, address.size)] = page;
  }
  const std::size_t addressSize = EncodePageAddress(info, 0).size;
  std::vector<uint32_t> pages;
  for (const std::vector<uint8_t>& command : counters.commands) {
    if (command.size() != 1 + addressSize + kPageSize || command[0] != kPageWrite) continue;
    auto it = pageAt.find(AddressKey(command, 1, addressSize));
    if (it != pageAt.end()) pages.push_back(it->second);
  }
  return pages;
}

std::vector<uint32_t> PagesFrom(uint32_t first, uint32_t end, const std::set<uint32_t>& without = {}) {
  std::vector<uint32_t> pages;
  for (uint32_t p = first; p < end; ++p) {
    if (without.count(p) == 0) pages.push_back(p);
  }
  return pages;
}

// Type 27 on R960: the blank pages are not sent; every other page is, once,
// from page 0 in order. Its memory then holds the package, blank pages erased.
TEST(CycleWritePages, BlankPagesAreSkipped) {
  constexpr Family kFamily = Family::R960;
  const std::set<uint32_t> blank = {0, 3, 4, 10, 57};
  const auto package = PackageWithBlankPages(kFamily, 27, "1.12", 1, blank);
  CycleRig rig(RunningDevice(27, kFamily, MakePackageData(kFamily, Kind3(27, "1.10"), 2)), {package});
  rig.RunAutomatic();
  ASSERT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();

  const FamilyInfo& info = GetFamilyInfo(kFamily);
  ASSERT_EQ(info.firstPageCompared, 0u);
  EXPECT_EQ(PagesWritten(rig.Device().Counters(), kFamily), PagesFrom(0, info.writeCount, blank));
  EXPECT_TRUE(FlashHolds(rig.Device(), package, kFamily));
}

// B256 starts at page 20 (address 0x8A00): pages 0 to 19 are never sent, and
// being a B family it sends every page from there, blank or not.
TEST(CycleWritePages, B256StartsAtPageTwentyAndWritesEveryPage) {
  constexpr Family kFamily = Family::B256;
  const FamilyInfo& info = GetFamilyInfo(kFamily);
  ASSERT_EQ(info.firstPageCompared, 20u);
  const std::set<uint32_t> blank = {3, 21, 22, 40};
  const auto package = PackageWithBlankPages(kFamily, 27, "1.12", 1, blank);
  CycleRig rig(RunningDevice(27, kFamily, MakePackageData(kFamily, Kind3(27, "1.10"), 2)), {package});
  rig.RunAutomatic();
  ASSERT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();

  const std::vector<uint32_t> written = PagesWritten(rig.Device().Counters(), kFamily);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front(), 20u);
  EXPECT_EQ(PageDeviceAddress(info, written.front()), 0x8A00u);
  EXPECT_EQ(written, PagesFrom(20, info.writeCount));
  EXPECT_TRUE(FlashHolds(rig.Device(), package, kFamily));
}

// A type that writes every page (141 over USB) sends its blank pages too.
TEST(CycleWritePages, ATypeThatWritesEveryPageSendsItsBlankPages) {
  constexpr Family kFamily = Family::R960;
  const std::set<uint32_t> blank = {0, 3, 4, 10};
  const auto package = PackageWithBlankPages(kFamily, 141, "1.12", 1, blank);
  HidCycleRig rig({package});
  sim::SimHidDevice& device =
      rig.AddDevice(141, kFamily, MakePackageData(kFamily, Kind3(141, "1.10"), 2), {}, {package});
  rig.RunAutomatic();
  ASSERT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_EQ(PagesWritten(device.Device().Counters(), kFamily), PagesFrom(0, GetFamilyInfo(kFamily).writeCount));
}

}  // namespace
}  // namespace isp::test
