// SPDX-License-Identifier: GPL-2.0-or-later
// The release of a sibling hardware pair through the real exchange, in a whole
// automatic cycle under virtual time: the simulated service grants, refuses,
// or never answers while the operator presses Stop.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "net/service_permission.h"
#include "sim/permit_service.h"
#include "sim/sim_tcp_client.h"
#include "support/cycle_rig.h"
#include "support/permit_values.h"

namespace isp::test {
namespace {

constexpr Family kPermissionFamily = Family::P224;
constexpr uint16_t kDeviceHardware = 119;  // a sibling of the package's type 120
constexpr uint16_t kPackageType = 120;

sim::DeviceOptions SiblingDevice() {
  sim::DeviceOptions device = sim::DeviceOptionsForType(kPackageType);
  device.family = kPermissionFamily;
  device.program = MakePackageData(kPermissionFamily, Kind3(kDeviceHardware, "1.10"), 2);
  device.reportedType = kDeviceHardware;
  device.knownPackages = {MakePackageData(kPermissionFamily, Kind3(kPackageType, "1.12"), 1)};
  return device;
}

// The rig's permission requests go over the simulated connection; with
// `stopAfterMs` the operator presses Stop that long into the release.
struct ServiceCycle : PermissionService {
  ServiceCycle(std::optional<sim::PermitPolicy> policy, std::optional<uint64_t> stopAfterMs = {})
      : rig(SiblingDevice(), {MakePackageData(kPermissionFamily, Kind3(kPackageType, "1.12"), 1)}),
        stopAfterMs_(stopAfterMs) {
    if (policy) service = std::make_unique<sim::PermitService>(values, *policy);
    tcp = std::make_unique<sim::SimTcpClient>(rig.clock, service.get());
    exchange = std::make_unique<ServicePermission>(
        rig.ctx.state, values, rig.host, rig.status, *tcp, rig.dir.File("ISS.txt"),
        ReleaseLinkSteps{[this] { rig.link.PumpStep(); }, [this] { rig.link.KeyExchange(); }});
    rig.permission.forward = this;
  }
  bool AskPermission() override { return exchange->AskPermission(); }
  bool AskRelease(std::string_view device, std::string_view package, bool useEndpointFile) override {
    releaseStartMs = rig.clock.NowUs() / 1000;
    if (stopAfterMs_) rig.PressStopAt(*releaseStartMs + *stopAfterMs_);
    const bool released = exchange->AskRelease(device, package, useEndpointFile);
    releaseEndMs = rig.clock.NowUs() / 1000;
    return released;
  }

  SharedValues values = PermitTestValues();
  CycleRig rig;
  std::unique_ptr<sim::PermitService> service;
  std::unique_ptr<sim::SimTcpClient> tcp;
  std::unique_ptr<ServicePermission> exchange;
  std::optional<uint64_t> releaseStartMs;
  uint64_t releaseEndMs = 0;

 private:
  std::optional<uint64_t> stopAfterMs_;
};

TEST(CyclePermissionTest, GrantedReleaseUpdatesTheSibling) {
  ServiceCycle cycle{sim::PermitPolicy{}};
  cycle.rig.RunAutomatic();
  EXPECT_EQ(cycle.rig.ResultClass(), kExitUpdated) << cycle.rig.Transcript();
  EXPECT_EQ(cycle.service->Requests(), 1);
  EXPECT_GT(cycle.rig.Device().Counters().pageWrites, 0u);
  EXPECT_LT(cycle.releaseEndMs - *cycle.releaseStartMs, 100u);
}

TEST(CyclePermissionTest, RefusedReleaseEndsWithVersionsConflictAndExitFour) {
  sim::PermitPolicy refusing;
  refusing.grant = sim::PermitGrant::None;
  ServiceCycle cycle{refusing};
  cycle.rig.RunAutomatic();
  EXPECT_EQ(cycle.rig.ResultClass(), kExitNotUpdated) << cycle.rig.Transcript();
  EXPECT_TRUE(cycle.rig.HasLine("", "Versions conflict !!!")) << cycle.rig.Transcript();
  EXPECT_EQ(cycle.service->Requests(), 5);
  EXPECT_EQ(cycle.rig.Device().Counters().pageWrites, 0u);
  // Five attempts of about 3 s, each followed by a key exchange with the device.
  EXPECT_GE(cycle.releaseEndMs - *cycle.releaseStartMs, 15'000u);
  EXPECT_LE(cycle.releaseEndMs - *cycle.releaseStartMs, 16'000u);
}

TEST(CyclePermissionTest, StopDuringTheReleaseAbortsWithoutWriting) {
  ServiceCycle cycle{std::nullopt, 1000};  // a service that never answers
  cycle.rig.RunAutomatic();
  ASSERT_TRUE(cycle.releaseStartMs.has_value()) << cycle.rig.Transcript();
  EXPECT_LE(cycle.releaseEndMs - *cycle.releaseStartMs, 1000u + 100u);
  EXPECT_EQ(cycle.rig.Device().Counters().pageWrites, 0u);
  EXPECT_NE(cycle.rig.ResultClass(), kExitUpdated);
  EXPECT_FALSE(cycle.rig.HasLine("", "Versions conflict !!!")) << cycle.rig.Transcript();
}

}  // namespace
}  // namespace isp::test
