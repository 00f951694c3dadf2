// SPDX-License-Identifier: GPL-2.0-or-later
// Every family through the whole packaging path: build, seal, append, scan and
// load, and the page table the devices check pages against.

#include <gtest/gtest.h>

#include "packages/page_value.h"
#include "support/loader_harness.h"

namespace isp::test {
namespace {

class FamilyRoundTrip : public ::testing::TestWithParam<FamilyInfo> {};

TEST_P(FamilyRoundTrip, BuildSealAppendScanLoad) {
  const FamilyInfo& info = GetParam();
  const uint16_t type = info.name.front() == 'F' ? 19 : 53;
  std::vector<uint8_t> data = MakePackageData(info.family, Kind5(type, 4, "2.34"), info.containerLength);
  ASSERT_EQ(data.size(), info.dataLength);

  TempDir dir;
  // A plain package before it, so the scan has to pass over one container.
  WriteExecutable(dir.File("isp"), {Seal(MakePackageData(Family::B50, Kind5(2))), Seal(data)});
  LoaderHarness h(dir.File("isp"));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  ASSERT_EQ(h.ctx.packageSet.PackageList.size(), 2u);
  h.OpenIndex(2);

  EXPECT_EQ(h.ctx.state.ProcessorFamily, info.family);
  EXPECT_EQ(h.ctx.state.DeviceType, type);
  EXPECT_EQ(h.ctx.state.FileLanguage, 4);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), h.ctx.image.begin()));

  // Each page-table entry is the device's value of its page.
  const uint32_t seed = BuiltInSharedValues().pageValueSeed;
  for (uint32_t page = 0; page < info.pageTableEntries; ++page) {
    std::span<const uint8_t, kPageSize> bytes(h.ctx.image.data() + page * kPageSize, kPageSize);
    const uint32_t at = *info.pageTableOffset + page * 4;
    const uint32_t entry = h.ctx.image[at] | h.ctx.image[at + 1] << 8 | h.ctx.image[at + 2] << 16 |
                           static_cast<uint32_t>(h.ctx.image[at + 3]) << 24;
    ASSERT_EQ(entry, TablePageValue(seed, info, page, bytes)) << info.name << " page " << page;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, FamilyRoundTrip, ::testing::ValuesIn(AllFamilies().begin(), AllFamilies().end()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace isp::test
