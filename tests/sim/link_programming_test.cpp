// SPDX-License-Identifier: GPL-2.0-or-later
// Whole exchanges between the tool's link and a simulated boot loader in
// virtual time: key exchange, erase, blank check, writing every page and the
// page compare in both modes.

#include <gtest/gtest.h>

#include "link/page_compare.h"
#include "support/image_writer.h"
#include "support/package_files.h"
#include "support/sim_link_rig.h"

namespace isp::test {
namespace {

struct Case {
  Family family;
  uint16_t type;
};

class LinkProgramming : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const FamilyInfo& info = GetFamilyInfo(GetParam().family);
    data = MakePackageData(info.family, Kind3(GetParam().type), 11);
    // A few erased pages that are never sent.
    if (info.pageTableOffset) {
      std::fill(data.begin() + 5 * kPageSize, data.begin() + 6 * kPageSize, 0xFF);
      data = RebuildTable(info, data);
    }
    std::copy(data.begin(), data.end(), image.begin());
  }

  // The page table after changing page bytes by hand.
  static std::vector<uint8_t> RebuildTable(const FamilyInfo& info, std::vector<uint8_t> bytes) {
    pack::BuildRequest request{info.family,
                               std::vector<uint8_t>(bytes.begin(), bytes.begin() + pack::RawImageSize(info)),
                               false, std::nullopt, BuiltInSharedValues().pageValueSeed};
    std::vector<uint8_t> rebuilt = pack::BuildPackageData(request).data;
    std::copy(bytes.begin() + *info.identityOffset, bytes.end(), rebuilt.begin() + *info.identityOffset);
    return rebuilt;
  }

  sim::DeviceOptions Device(sim::DeviceFaults faults = {}) const {
    sim::DeviceOptions options;
    options.deviceType = GetParam().type;
    options.family = GetParam().family;
    options.faults = std::move(faults);
    return options;
  }

  std::vector<uint8_t> data;
  ProgramImage image;
};

TEST_P(LinkProgramming, ErasesWritesAndVerifies) {
  const FamilyInfo& info = GetFamilyInfo(GetParam().family);
  SimLinkRig rig(Device(), GetParam().type, info.family);
  ASSERT_TRUE(rig.link->RSinit(kBaud19200, 'N'));
  rig.link->DrainInput();  // the boot loader's start-up prompt

  ASSERT_TRUE(EraseAndWrite(*rig.link, image, info));
  EXPECT_TRUE(ComparePages(*rig.link, image, "Verifying", true));
  EXPECT_TRUE(ComparePages(*rig.link, image, "Comparing", false));

  // The device's flash holds every written page of the image.
  const auto& flash = rig.Device().Flash();
  for (uint32_t page = info.firstPageCompared; page < info.writeCount; ++page) {
    auto held = flash.Page(page);
    ASSERT_TRUE(std::equal(held.begin(), held.end(), image.data() + page * kPageSize)) << "page " << page;
  }
  EXPECT_FALSE(rig.state.StopRequest);
  EXPECT_EQ(rig.Device().Counters().framesRejected, 0u);
  EXPECT_TRUE(rig.op.Log().empty());
}

// A page the device acknowledged but did not keep is caught by the verify.
TEST_P(LinkProgramming, VerifyCatchesAPageThatWasNotWritten) {
  const FamilyInfo& info = GetFamilyInfo(GetParam().family);
  sim::DeviceFaults faults;
  faults.ignoredWritePages = {info.firstPageCompared + 7};
  SimLinkRig rig(Device(faults), GetParam().type, info.family);
  ASSERT_TRUE(rig.link->RSinit(kBaud19200, 'N'));
  rig.link->DrainInput();  // the boot loader's start-up prompt

  ASSERT_TRUE(EraseAndWrite(*rig.link, image, info));
  EXPECT_FALSE(ComparePages(*rig.link, image, "Verifying", true));
  EXPECT_FALSE(rig.state.StopRequest);
  // Every page before it matched; the compare stopped at that page.
  ASSERT_FALSE(rig.status.lines.empty());
  EXPECT_EQ(rig.status.lines.back().text, "Verifying");
  EXPECT_EQ(rig.status.lines.back().progressDone, info.firstPageCompared + 7);
}

// An erased device does not hold the program: the compare-only run says so.
TEST_P(LinkProgramming, CompareOnlyFindsAnErasedDeviceDifferent) {
  const FamilyInfo& info = GetFamilyInfo(GetParam().family);
  SimLinkRig rig(Device(), GetParam().type, info.family);
  ASSERT_TRUE(rig.link->RSinit(kBaud19200, 'N'));
  rig.link->DrainInput();  // the boot loader's start-up prompt
  ASSERT_TRUE(rig.link->KeyExchange());
  EXPECT_FALSE(ComparePages(*rig.link, image, "Comparing", false));
}

// The boot loader hands each reply over byte by byte, as a plain UART does.
// The verify sleeps through a reply's wire time and wakes once per page. A
// reply that comes a little later than its wire time (the device's turnaround)
// is looked for that much later; a device far slower (a USB adapter's delay)
// makes it look at once again.
TEST_P(LinkProgramming, VerifyWakesOncePerPageWhereRepliesComeByteByByte) {
  const FamilyInfo& info = GetFamilyInfo(GetParam().family);
  const uint64_t pages = info.writeCount - info.firstPageCompared;
  struct Line {
    uint32_t turnaroundUs;
    double mostWaitsPerPage;
  };
  for (const Line line : {Line{0, 1}, Line{300, 1.25}, Line{16'000, 4}}) {
    sim::DeviceOptions device = Device();
    device.timing.turnaroundUs = line.turnaroundUs;
    SimLinkRig rig(device, GetParam().type, info.family);
    ASSERT_TRUE(rig.link->RSinit(kBaud19200, 'N'));
    rig.link->DrainInput();  // the boot loader's start-up prompt
    ASSERT_TRUE(EraseAndWrite(*rig.link, image, info));

    const uint64_t waitsBefore = rig.link->Waits();
    EXPECT_TRUE(ComparePages(*rig.link, image, "Verifying", true)) << line.turnaroundUs;
    const uint64_t waits = rig.link->Waits() - waitsBefore;
    // The timing command and the first reply, before the pacing is learnt;
    // then the paced replies that show how late the device is, or that it is
    // too slow.
    constexpr uint64_t kLearning = 16;
    EXPECT_LE(waits, static_cast<uint64_t>(static_cast<double>(pages) * line.mostWaitsPerPage) + kLearning)
        << line.turnaroundUs;
    EXPECT_GE(waits, pages) << line.turnaroundUs;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, LinkProgramming,
                         ::testing::Values(Case{Family::P448, 53}, Case{Family::B256, 81}),
                         [](const auto& info) { return std::string(GetFamilyInfo(info.param.family).name); });

}  // namespace
}  // namespace isp::test
