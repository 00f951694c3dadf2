// Whole Program commands in virtual time against simulated devices: one row
// per device type and scenario, each checked by its exit code, its status
// lines and the device's memory.

#include <gtest/gtest.h>

#include "support/cycle_rig.h"

namespace isp::test {
namespace {

std::vector<uint8_t> Package(Family family, uint16_t type, std::string version, uint32_t seed,
                             std::string date = "2026-10-01") {
  return MakePackageData(family, Kind3(type, std::move(version), std::move(date)), seed);
}

sim::DeviceOptions RunningDevice(uint16_t type, Family family, std::vector<uint8_t> program) {
  sim::DeviceOptions options;
  options.deviceType = type;
  options.family = family;
  options.program = std::move(program);
  options.start = sim::StartMode::NormalFirmware;
  return options;
}

// The flash holds the package's program area after an update.
bool FlashHolds(const sim::SimulatedDevice& device, const std::vector<uint8_t>& data, Family family) {
  const FamilyInfo& info = GetFamilyInfo(family);
  for (uint32_t page = 0; page < info.writeCount; ++page) {
    const auto flash = device.Flash().Page(page);
    if (!std::equal(flash.begin(), flash.end(), data.begin() + page * kPageSize)) return false;
  }
  return true;
}

TEST(CycleUpdate, AutomaticRunUpdatesThenFindsTheSame) {
  const auto newer = Package(Family::R960, 27, "1.12", 1);
  const auto older = Package(Family::R960, 27, "1.10", 2);
  CycleRig rig(RunningDevice(27, Family::R960, older), {newer});

  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(rig.Device(), newer, Family::R960));
  EXPECT_TRUE(rig.controls.terminationRequested);

  rig.controls.terminationRequested = false;
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitSame) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Program version in file")) << rig.Transcript();
}

}  // namespace
}  // namespace isp::test
