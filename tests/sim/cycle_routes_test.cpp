// SPDX-License-Identifier: GPL-2.0-or-later
// Every entry route of the cycle against the whole simulated device of its
// type: an automatic run updates the device, and a second run finds the same
// program there.

#include <gtest/gtest.h>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

struct RouteCase {
  uint16_t type;
  bool fullAuto = false;
  bool restartMode = false;  // the device waits in ISP mode for the operator's power cycle
  std::string moduleVersion = "1.06";
};

std::string RouteName(const ::testing::TestParamInfo<RouteCase>& info) {
  return "Type" + std::to_string(info.param.type) + (info.param.fullAuto ? "FullAuto" : "");
}

class CycleRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(CycleRoute, UpdatesAndThenFindsTheSame) {
  const RouteCase& c = GetParam();
  const auto package = MakePackageData(Family::R960, Kind3(c.type, "1.12"), 1);
  sim::DeviceOptions device = sim::DeviceOptionsForType(c.type);
  device.family = Family::R960;
  device.program = MakePackageData(Family::R960, Kind3(c.type, "1.10"), 2);
  device.moduleVersion = c.moduleVersion;
  CycleRig rig(device, {package});
  rig.ctx.state.FullAuto = c.fullAuto;

  if (c.restartMode) rig.MutableDevice().PowerCycle(sim::StartMode::BootLoader);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "program successfully updated")) << rig.Transcript();

  if (c.restartMode) rig.MutableDevice().PowerCycle(sim::StartMode::BootLoader);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitSame) << rig.Transcript();
}

const RouteCase kRoutes[] = {
    {1}, {58}, {3}, {8},
    {12}, {25}, {27}, {28}, {33}, {34}, {36}, {40, false, false, "1.09"}, {41}, {61},
    {29}, {30}, {37}, {42},
    {21}, {22}, {23}, {52}, {49}, {92}, {65}, {35},
    {53}, {54}, {55}, {53, true, true},
    {81, false, true}, {82, false, true}, {97, false, true},
    {135}, {140}, {135, true, true},
    {14}, {15}, {16}, {20}, {59}, {60},
};

INSTANTIATE_TEST_SUITE_P(Types, CycleRoute, ::testing::ValuesIn(kRoutes), RouteName);

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

TEST(CycleBusConverter, TheDirectConverterIsTriedTwiceFirstAt19200ThenAt4800) {
  const auto package = MakePackageData(Family::R960, Kind3(199, "2.20"), 1);
  sim::DeviceOptions device = sim::DeviceOptionsForType(199);
  device.family = Family::R960;
  device.program = MakePackageData(Family::R960, Kind3(199, "2.10"), 2);
  CycleRig rig(device, {package});
  ASSERT_EQ(rig.link.EffectiveType(199), 30199);  // the set offers only the converter, RS-485 unticked

  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Setting up RS 19200 bps", "ok")) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().entries, 1u);  // the key at 19200 went unheard
}

// Types 193..207 are never scrambled, the converter connected
// directly (199 as 30199) among them. Its boot loader takes no key exchange
// and reads plain frames once its announcement is over: no resync, no key,
// and every command of the pass plain.
TEST(CycleBusConverter, TheDirectConverterIsNeverScrambled) {
  const auto package = MakePackageData(Family::R960, Kind3(199, "2.20"), 1);
  sim::DeviceOptions device = sim::DeviceOptionsForType(199);
  device.family = Family::R960;
  device.program = MakePackageData(Family::R960, Kind3(199, "2.10"), 2);
  CycleRig rig(device, {package});
  ASSERT_EQ(rig.link.EffectiveType(199), 30199);

  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().keyExchangesRefused, 0u) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().resyncs, 0u);
  EXPECT_EQ(rig.Device().Counters().framesRejected, 0u);
  EXPECT_FALSE(rig.ctx.state.ScramblerOn);
  EXPECT_TRUE(FlashHolds(rig.Device(), package, Family::R960));
}

TEST(CycleBusConverter, ASilentConverterAbortsAfterTheSecondAttempt) {
  sim::DeviceOptions device = sim::DeviceOptionsForType(199);
  device.family = Family::R960;
  device.entry = sim::EntryMode::None;
  CycleRig rig(device, {MakePackageData(Family::R960, Kind3(199, "2.20"), 1)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp);
  // Two attempts of 1.5 s each for the announcement, and nothing more.
  EXPECT_LT(rig.clock.NowUs(), 10'000'000u);
}

}  // namespace
}  // namespace isp::test
