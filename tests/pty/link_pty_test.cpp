// SPDX-License-Identifier: GPL-2.0-or-later
// The whole erase-write-verify exchange over a real pseudo-terminal, in real
// time, through the Linux serial driver.

#include <gtest/gtest.h>

#include "link/page_compare.h"
#include "support/image_writer.h"
#include "support/package_files.h"
#include "support/pty_link_rig.h"

namespace isp::test {
namespace {

// A P448 package in the program image and a blank device that holds it at 115200 bit/s.
struct P448Setup {
  explicit P448Setup(uint32_t seed) {
    std::vector<uint8_t> data = MakePackageData(info.family, Kind3(53), seed);
    std::copy(data.begin(), data.end(), image.begin());
    options.deviceType = 53;
    options.family = info.family;
    options.bootLoaderSettings = {115200, Parity::None};
  }
  const FamilyInfo& info = GetFamilyInfo(Family::P448);
  ProgramImage image;
  sim::DeviceOptions options;
};

TEST(LinkOverPseudoTerminal, ErasesWritesAndVerifiesAP448Package) {
  P448Setup setup(5);
  const FamilyInfo& info = setup.info;
  const ProgramImage& image = setup.image;
  PtyLinkRig rig(setup.options, 53, info.family);

  ASSERT_TRUE(rig.link->RSinit(kBaud115200, 'N'));
  rig.link->DrainInput();  // the boot loader's start-up prompt
  ASSERT_TRUE(EraseAndWrite(*rig.link, image, info));
  EXPECT_TRUE(ComparePages(*rig.link, image, "Verifying", true));
  EXPECT_TRUE(rig.op.Log().empty());
  rig.StopDevice();

  const auto& flash = rig.device->Flash();
  for (uint32_t page = 0; page < info.writeCount; ++page) {
    auto held = flash.Page(page);
    ASSERT_TRUE(std::equal(held.begin(), held.end(), image.data() + page * kPageSize)) << "page " << page;
  }
  EXPECT_EQ(rig.frontEnd->BytesNotHeard(), 0u);
}

// A device that vanishes in the middle of writing: the tool's waits end, the
// operator is asked, and nothing is reported as acknowledged.
TEST(LinkOverPseudoTerminal, DeviceUnpluggedMidWrite) {
  P448Setup setup(6);
  setup.options.faults.unplugAtPage = 40;
  PtyLinkRig rig(setup.options, 53, setup.info.family);
  rig.op.Expect("Error - try again ?", Answer::No);

  ASSERT_TRUE(rig.link->RSinit(kBaud115200, 'N'));
  rig.link->DrainInput();
  EXPECT_FALSE(EraseAndWrite(*rig.link, setup.image, setup.info));
  EXPECT_TRUE(rig.state.UserStop);
  EXPECT_TRUE(rig.state.StopRequest);
}

}  // namespace
}  // namespace isp::test
