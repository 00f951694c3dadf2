// SPDX-License-Identifier: GPL-2.0-or-later
// A device whose memory protection never clears, whatever lifts it: the
// option-register routine of the write step lifts and asks again. Where
// nobody can press Stop the run must end in time with "not brought up to
// date" and nothing written, and say why.

#include <gtest/gtest.h>

#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr uint16_t kModuleType = 27;
constexpr std::string_view kStuck = "option registers cannot be set";

struct StuckCase {
  Family family;
  std::string moduleVersion;
  // Questions "Continue ?" in the window: P1985 and P5604 re-enter ISP mode
  // after each lift and ask each pass, a Yes answering the next three.
  int questions;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << GetFamilyInfo(c.family).name; }

class ProtectionStuck : public ::testing::TestWithParam<StuckCase> {};

// Automatic or in the window: the write step of a device that does not write
// its memory itself locks the window, so nobody can press Stop either way.
TEST_P(ProtectionStuck, TheRunEndsNotUpdated) {
  const StuckCase& c = GetParam();
  const auto package = MakePackageData(c.family, Kind3(kModuleType, "1.12"), 1);
  for (const bool automatic : {true, false}) {
    sim::DeviceOptions device;
    device.deviceType = kModuleType;
    device.family = c.family;
    device.program = MakePackageData(c.family, Kind3(kModuleType, "1.10"), 2);
    device.knownPackages = {package};
    device.moduleVersion = c.moduleVersion;
    device.start = sim::StartMode::NormalFirmware;
    device.memoryProtected = true;
    device.faults.protectionStuck = true;
    CycleRig rig(device, {package}, automatic ? std::vector<std::string>{"1", "AUTO"} : std::vector<std::string>{});
    if (automatic) {
      rig.RunAutomatic();
    } else {
      rig.op.ExpectPortDialog(std::string("COM1"));
      for (int i = 0; i < c.questions; ++i) rig.op.Expect("Continue ?", Answer::Yes);
      rig.RunInteractive();
    }
    EXPECT_EQ(rig.ResultClass(), kExitNotUpdated) << rig.Transcript();
    EXPECT_EQ(rig.status.lines.back().result, kStuck) << rig.Transcript();
    EXPECT_EQ(rig.Device().Counters().pageWrites, 0u) << rig.Transcript();
    EXPECT_TRUE(rig.Device().Registers().MemoryProtected());
    EXPECT_LT(rig.clock.NowUs(), 120'000'000u) << rig.Transcript();
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ProtectionStuck,
                         ::testing::Values(StuckCase{Family::B256, "1.06", 1}, StuckCase{Family::B1024, "1.06", 1},
                                           StuckCase{Family::P8064, "1.06", 1}, StuckCase{Family::P1985, "1.06", 2}),
                         [](const auto& info) { return std::string(GetFamilyInfo(info.param.family).name); });

}  // namespace
}  // namespace isp::test
