// Whole Program commands in virtual time against devices on the simulated USB
// bus: one row per USB device type, each updating the whole memory and then
// finding "the same"; and the faults of the USB link.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/hid_cycle_rig.h"

namespace isp::test {
namespace {

std::vector<uint8_t> Package(uint16_t type, std::string version, uint32_t seed) {
  // Identity blocks of kind 3 name types up to 255.
  const IdentityFields identity = type > 255 ? Kind5(type, 255, version) : Kind3(type, version);
  return MakePackageData(Family::R960, identity, seed);
}

bool FlashHolds(const sim::SimHidDevice& device, const std::vector<uint8_t>& data) {
  return test::FlashHolds(device.Device(), data, Family::R960);
}

constexpr uint32_t kBetweenRunsMs = 5000;
constexpr std::array<uint16_t, 4> kPaired = {100, 105, 131, 154};

class HidTypeCycle : public ::testing::TestWithParam<uint16_t> {};

TEST_P(HidTypeCycle, UpdatesTheWholeMemoryThenFindsTheSame) {
  const uint16_t type = GetParam();
  const auto newer = Package(type, "1.12", 1);
  const auto older = Package(type, "1.10", 2);
  // A module or processor package without its partner is an incomplete set.
  const bool alone = std::find(kPaired.begin(), kPaired.end(), type) != kPaired.end();
  HidCycleRig rig({newer}, [alone](ScriptedOperator& op) {
    if (alone) op.ExpectMessage(kIncompleteSetMessage);
  });
  sim::SimHidDevice& device = rig.AddDevice(type, Family::R960, older);

  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(device, newer)) << rig.Transcript();
  EXPECT_EQ(rig.bus.Counters().writesFailed, 0u);

  // The device restarts (and re-enumerates) before the next run begins.
  rig.host.Sleep(kBetweenRunsMs);
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitSame) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Program version in file")) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(device, newer));
}

INSTANTIATE_TEST_SUITE_P(Types, HidTypeCycle,
                         ::testing::Values(100, 105, 131, 138, 141, 142, 144, 154, 262));

}  // namespace
}  // namespace isp::test
