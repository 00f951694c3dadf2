// The whole erase-write-verify exchange over a real pseudo-terminal, in real
// time, through the Linux serial driver.

#include <gtest/gtest.h>

#include "link/page_compare.h"
#include "support/image_writer.h"
#include "support/package_files.h"
#include "support/pty_link_rig.h"

namespace isp::test {
namespace {

TEST(LinkOverPseudoTerminal, ErasesWritesAndVerifiesAP448Package) {
  const FamilyInfo& info = GetFamilyInfo(Family::P448);
  std::vector<uint8_t> data = MakePackageData(info.family, Kind3(53), 5);
  ProgramImage image;
  std::copy(data.begin(), data.end(), image.begin());

  sim::DeviceOptions options;
  options.deviceType = 53;
  options.family = info.family;
  options.bootLoaderSettings = {115200, Parity::None};
  PtyLinkRig rig(options, 53, info.family);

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
  const FamilyInfo& info = GetFamilyInfo(Family::P448);
  std::vector<uint8_t> data = MakePackageData(info.family, Kind3(53), 6);
  ProgramImage image;
  std::copy(data.begin(), data.end(), image.begin());

  sim::DeviceOptions options;
  options.deviceType = 53;
  options.family = info.family;
  options.bootLoaderSettings = {115200, Parity::None};
  options.faults.unplugAtPage = 40;
  PtyLinkRig rig(options, 53, info.family);
  rig.op.Expect("Error - try again ?", Answer::No);

  ASSERT_TRUE(rig.link->RSinit(kBaud115200, 'N'));
  rig.link->DrainInput();
  EXPECT_FALSE(EraseAndWrite(*rig.link, image, info));
  EXPECT_TRUE(rig.state.UserStop);
  EXPECT_TRUE(rig.state.StopRequest);
}

}  // namespace
}  // namespace isp::test
