// SPDX-License-Identifier: GPL-2.0-or-later
// The keypads' serial number after their update: read, written at the
// factory ("SetSN=N" with the service marker and the service's permission),
// and read back on a line of its own.

#include <gtest/gtest.h>

#include <fstream>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr Family kKeypadFamily = Family::R960;
constexpr uint16_t kKeypad = 118;
constexpr uint32_t kOldSerial = 1001;
constexpr uint32_t kNewSerial = 70000;

struct SerialCycle {
  explicit SerialCycle(std::vector<std::string> args)
      : rig(Device(), {MakePackageData(kKeypadFamily, Kind3(kKeypad, "1.12"), 1)}, std::move(args),
            MarkerPath()) {
    std::ofstream(MarkerPath(), std::ios::binary) << BuiltInSharedValues().serviceMarkerText;
    rig.permission.grant = true;
  }
  static sim::DeviceOptions Device() {
    sim::DeviceOptions device = sim::DeviceOptionsForType(kKeypad);
    device.family = kKeypadFamily;
    device.program = MakePackageData(kKeypadFamily, Kind3(kKeypad, "1.10"), 2);
    device.serialNumber = kOldSerial;
    device.serialKey = 0x12345678;
    return device;
  }
  // The service marker lies in a folder made before the rig, which reads its name.
  std::string MarkerPath() { return markerDir.File("marker"); }

  // The steps named `text`, in order, with their results.
  std::vector<std::string> ResultsOf(std::string_view text) const {
    std::vector<std::string> results;
    for (const auto& line : rig.status.lines) {
      if (line.text == text) results.push_back(line.result);
    }
    return results;
  }

  TempDir markerDir;
  CycleRig rig;
};

TEST(CycleSerialNumber, TheWrittenNumberIsReadBackOnALineOfItsOwn) {
  SerialCycle c({"1", "AUTO", "SetSN=" + std::to_string(kNewSerial)});
  c.rig.RunAutomatic();
  ASSERT_EQ(c.rig.ResultClass(), kExitUpdated) << c.rig.Transcript();
  EXPECT_EQ(c.ResultsOf("Writing serial number"), (std::vector<std::string>{"ok"})) << c.rig.Transcript();
  EXPECT_EQ(c.ResultsOf("Reading serial number"),
            (std::vector<std::string>{"ok", "SN = " + std::to_string(kNewSerial)}))
      << c.rig.Transcript();
  EXPECT_EQ(c.rig.Device().Counters().serialWrites, 1u);
}

TEST(CycleSerialNumber, WithoutAWriteTheOneReadingShowsTheNumber) {
  SerialCycle c({"1", "AUTO"});
  c.rig.RunAutomatic();
  ASSERT_EQ(c.rig.ResultClass(), kExitUpdated) << c.rig.Transcript();
  EXPECT_TRUE(c.ResultsOf("Writing serial number").empty()) << c.rig.Transcript();
  EXPECT_EQ(c.ResultsOf("Reading serial number"),
            (std::vector<std::string>{"SN = " + std::to_string(kOldSerial)}))
      << c.rig.Transcript();
}

}  // namespace
}  // namespace isp::test
