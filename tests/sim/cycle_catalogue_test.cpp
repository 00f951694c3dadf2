// SPDX-License-Identifier: GPL-2.0-or-later
// The device-type table against the device catalogue: every type the tool
// can name either has a way into ISP mode or ends an automatic run at once
// with "did not enter ISP mode" and a status line that says where it stopped;
// no type leaves a script waiting.

#include <gtest/gtest.h>

#include "devices/device_types.h"
#include "packages/device_catalogue.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr Family kCatalogueFamily = Family::P224;
constexpr uint64_t kLeewayMs = 60'000;

// The types met over another link or on a bus, which their own routes serve.
bool ReachedOtherwise(const DeviceTypeRow& row) {
  return row.IsHid() || row.framing == Framing::Bus;
}

std::vector<uint16_t> TypesWithoutEntry() {
  std::vector<uint16_t> types;
  for (uint16_t type : KnownDeviceTypes(1, 0xFFFF)) {
    const DeviceTypeRow& row = TraitsFor(type);
    if (!row.HasEntry() && !ReachedOtherwise(row) && type != kBusConverterType) types.push_back(type);
  }
  return types;
}

TEST(DeviceTable, EveryCatalogueTypeHasARowAndEverySerialOneARouteOrNone) {
  for (uint16_t type : KnownDeviceTypes(1, 0xFFFF)) {
    EXPECT_TRUE(IsKnownType(type)) << "type " << type << " has no row";
  }
  // Types with nothing to send are met in ISP mode; they are few and named.
  EXPECT_EQ(TypesWithoutEntry(), (std::vector<uint16_t>{139}));
}

class WithoutEntry : public ::testing::TestWithParam<uint16_t> {};

TEST_P(WithoutEntry, ASilentDeviceEndsAnAutomaticRunInTimeWithoutIspMode) {
  const uint16_t type = GetParam();
  sim::DeviceOptions device;
  device.deviceType = type;
  device.family = kCatalogueFamily;
  device.start = sim::StartMode::NormalFirmware;
  device.entry = sim::EntryMode::None;
  CycleRig rig(device, {MakePackageData(kCatalogueFamily, Kind3(type, "1.12"), 1)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  ASSERT_FALSE(rig.status.lines.empty());
  EXPECT_FALSE(rig.status.lines.back().result.empty()) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), kLeewayMs * 1000ull);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, WithoutEntry, ::testing::ValuesIn(TypesWithoutEntry()),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Type" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace isp::test
