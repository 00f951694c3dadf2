// A device whose memory protection never clears, whatever lifts it: the
// option-register routine of the write step lifts and asks again. An
// automatic run must end in time with "not brought up to date" and nothing
// written, and say why.

#include <gtest/gtest.h>

#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr uint16_t kType = 27;
constexpr std::string_view kStuck = "option registers cannot be set";

struct StuckCase {
  Family family;
  std::string moduleVersion;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << GetFamilyInfo(c.family).name; }

class ProtectionStuck : public ::testing::TestWithParam<StuckCase> {};

TEST_P(ProtectionStuck, AnAutomaticRunEndsNotUpdated) {
  const StuckCase& c = GetParam();
  const auto package = MakePackageData(c.family, Kind3(kType, "1.12"), 1);
  sim::DeviceOptions device;
  device.deviceType = kType;
  device.family = c.family;
  device.program = MakePackageData(c.family, Kind3(kType, "1.10"), 2);
  device.knownPackages = {package};
  device.moduleVersion = c.moduleVersion;
  device.start = sim::StartMode::NormalFirmware;
  device.memoryProtected = true;
  device.faults.protectionStuck = true;
  CycleRig rig(device, {package});
  rig.RunAutomatic();

  EXPECT_EQ(rig.ResultClass(), kExitNotUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", kStuck)) << rig.Transcript();
  EXPECT_EQ(rig.status.lines.back().result, kStuck) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().pageWrites, 0u) << rig.Transcript();
  EXPECT_TRUE(rig.Device().Registers().MemoryProtected());
  EXPECT_LT(rig.clock.NowUs(), 120'000'000u) << rig.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Families, ProtectionStuck,
                         ::testing::Values(StuckCase{Family::B256, "1.06"}, StuckCase{Family::B1024, "1.06"},
                                           StuckCase{Family::P8064, "1.06"}, StuckCase{Family::P1985, "1.06"}),
                         [](const auto& info) { return std::string(GetFamilyInfo(info.param.family).name); });

}  // namespace
}  // namespace isp::test
