// SPDX-License-Identifier: GPL-2.0-or-later
// Entry routes against devices that do not play along: another key, a wrong
// answer or challenge, an announcement that never comes, a USB serial port
// that never comes back or comes back under another name. Each ends an
// automatic run in time with "did not enter ISP mode" and nothing written.

#include <gtest/gtest.h>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr Family kFaultsFamily = Family::P224;
constexpr uint64_t kLeewayUs = 60'000'000;

sim::DeviceOptions DeviceOf(uint16_t type) {
  sim::DeviceOptions device = sim::DeviceOptionsForType(type);
  device.family = kFaultsFamily;
  device.program = MakePackageData(kFaultsFamily, Kind3(type, "1.10"), 2);
  return device;
}

// An automatic run that did not reach the device: exit code 3, nothing
// written, and over before the unattended limit (plus the route's own waits).
void ExpectNoIspInTime(CycleRig& rig, uint64_t withinUs) {
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().pageWrites, 0u);
  EXPECT_LT(rig.clock.NowUs(), withinUs) << rig.Transcript();
}

// Shared values as a device of another make would hold them.
SharedValues WithEntry(uint16_t type, const std::function<void(EntryValues&)>& change) {
  SharedValues values = BuiltInSharedValues();
  change(values.entry[type]);
  return values;
}

// The device's key differs from the tool's in its last byte: nothing it hears
// is its key, so it never enters ISP mode, and the tool gives up in time.
class OtherKey : public ::testing::TestWithParam<uint16_t> {};

TEST_P(OtherKey, TheDeviceStaysInItsProgram) {
  const uint16_t type = GetParam();
  const SharedValues values = WithEntry(type, [](EntryValues& v) {
    ByteString& bytes = !v.key.empty() ? v.key : v.entryMessage;
    bytes.back() ^= 0x01;
  });
  sim::DeviceOptions device = DeviceOf(type);
  device.values = &values;
  CycleRig rig(device, PackageListOf(kFaultsFamily, type));
  rig.RunAutomatic();
  ExpectNoIspInTime(rig, kLeewayUs);
  EXPECT_EQ(rig.Device().Counters().entries, 0u);
}

INSTANTIATE_TEST_SUITE_P(Routes, OtherKey,
                         ::testing::Values(1, 5, 6, 11, 13, 17, 18, 19, 21, 26, 46, 47, 49, 63, 66, 90, 99,
                                           103, 137, 161, 254),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Type" + std::to_string(info.param);
                         });

TEST(RouteFaults, AWrongAnswerToTheWakeRequestGetsNoEntryMessage) {
  const SharedValues values = WithEntry(7, [](EntryValues& v) { v.expectedAnswer.back() ^= 0x40; });
  sim::DeviceOptions device = DeviceOf(7);
  device.values = &values;
  CycleRig rig(device, PackageListOf(kFaultsFamily, 7));
  rig.RunAutomatic();
  ExpectNoIspInTime(rig, kLeewayUs);
  EXPECT_EQ(rig.Device().Counters().entries, 0u);
}

TEST(RouteFaults, AResponseByAnotherTransformIsNotAnswered) {
  const SharedValues values = WithEntry(53, [](EntryValues& v) { v.challengeTransform->seed ^= 0x01; });
  sim::DeviceOptions device = DeviceOf(53);
  device.values = &values;
  CycleRig rig(device, PackageListOf(kFaultsFamily, 53));
  rig.RunAutomatic();
  ExpectNoIspInTime(rig, kLeewayUs);
  EXPECT_GT(rig.Device().Counters().challengeLines, 0u);
  EXPECT_EQ(rig.Device().Counters().entries, 0u);
}

// Restarted without FULLAUTO the route waits for the announcement until the
// device is switched on or Stop is pressed; Stop then ends it at once.
TEST(RouteFaults, AnAnnouncementThatNeverComesWaitsUntilStop) {
  sim::DeviceOptions device = DeviceOf(81);
  device.start = sim::StartMode::NormalFirmware;  // nobody switches it on in ISP mode
  CycleRig rig(device, PackageListOf(kFaultsFamily, 81));
  constexpr uint64_t kStopAtMs = 300'000;
  rig.PressStopAt(kStopAtMs);
  rig.RunAutomatic();
  EXPECT_TRUE(rig.HasLine("Power off and next power on the device")) << rig.Transcript();
  ExpectNoIspInTime(rig, kStopAtMs * 1000ull + kLeewayUs);
  EXPECT_GE(rig.clock.NowUs(), kStopAtMs * 1000ull);
}

TEST(RouteFaults, AUsbSerialPortThatNeverComesBackEndsTheRun) {
  sim::DeviceOptions device = DeviceOf(96);
  device.portComesBack = false;
  CycleRig rig(device, PackageListOf(kFaultsFamily, 96));
  rig.RunAutomatic();
  EXPECT_EQ(rig.Device().Counters().entries, 1u);
  ExpectNoIspInTime(rig, 2 * kLeewayUs);
}

TEST(RouteFaults, AUsbSerialPortBackUnderAnotherNameIsNotTakenForTheDevice) {
  CycleRig rig(DeviceOf(87), PackageListOf(kFaultsFamily, 87));
  rig.PortComesBackAs("COM2");
  rig.RunAutomatic();
  EXPECT_TRUE(rig.HasLine("Unplug the USB cable", "ok")) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Plug the USB cable")) << rig.Transcript();
  ExpectNoIspInTime(rig, 2 * kLeewayUs);
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// Leaving program version 1.00 of type 50 loses the device's settings: the
// operator is asked that instead of the plain "Continue ?".
TEST(RouteQuestions, LeavingVersionOneOfTypeFiftyAsksAboutTheSettings) {
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    sim::DeviceOptions device = sim::DeviceOptionsForType(50);
    device.family = kFaultsFamily;
    device.program = MakePackageData(kFaultsFamily, Kind3(50, "1.00"), 2);
    device.knownPackages = {MakePackageData(kFaultsFamily, Kind3(50, "1.12"), 1)};
    CycleRig rig(device, PackageListOf(kFaultsFamily, 50), {});
    rig.op.ExpectPortDialog(std::string("COM1"));
    rig.op.Expect("settings loss", answer);
    rig.RunInteractive();
    EXPECT_EQ(rig.ResultClass(), answer == Answer::Yes ? kExitUpdated : kExitNotUpdated) << rig.Transcript();
    EXPECT_EQ(rig.Device().Counters().pageWrites > 0, answer == Answer::Yes);
  }
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// A device whose module names another hardware than the package: some pairs
// are one device under two names (siblings, which the permission service must
// release), some are refused.
struct HardwarePairCase {
  uint16_t device;   // the hardware the device's module names
  uint16_t package;  // the package's device type (the route taken)
  bool granted;      // the permission service's answer
  int result;
  std::string_view line;  // a step line the run must show, or empty
  bool asksRelease;
};

class HardwarePairs : public ::testing::TestWithParam<HardwarePairCase> {};

TEST_P(HardwarePairs, DecideWhetherThePackageFits) {
  const HardwarePairCase& c = GetParam();
  sim::DeviceOptions device = sim::DeviceOptionsForType(c.package);
  device.family = kFaultsFamily;
  device.program = MakePackageData(kFaultsFamily, Kind3(c.device, "1.10"), 2);
  device.reportedType = c.device;
  device.knownPackages = {MakePackageData(kFaultsFamily, Kind3(c.package, "1.12"), 1)};
  CycleRig rig(device, PackageListOf(kFaultsFamily, c.package));
  rig.permission.grant = c.granted;
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), c.result) << rig.Transcript();
  if (!c.line.empty()) {
    EXPECT_TRUE(rig.HasLine(c.line)) << rig.Transcript();
  }
  EXPECT_EQ(rig.HasLine("", "Versions conflict !!!"), c.result != kExitUpdated) << rig.Transcript();
  EXPECT_EQ(rig.permission.releaseAsked > 0, c.asksRelease);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, HardwarePairs,
    ::testing::Values(HardwarePairCase{15, 14, true, kExitNoIsp, "Hardware", false},
                      HardwarePairCase{14, 15, true, kExitUpdated, "Overriding DORN KORAX by DORN TAV !!!", false},
                      HardwarePairCase{140, 135, true, kExitUpdated, "", false},
                      HardwarePairCase{44, 110, true, kExitUpdated, "SN", true},
                      HardwarePairCase{110, 110, true, kExitUpdated, "SN", false},
                      HardwarePairCase{76, 111, true, kExitUpdated, "", true},
                      HardwarePairCase{119, 120, true, kExitUpdated, "", true},
                      HardwarePairCase{119, 120, false, kExitNotUpdated, "", true},
                      HardwarePairCase{27, 28, true, kExitNoIsp, "Firmware for", false}),
    [](const ::testing::TestParamInfo<HardwarePairCase>& info) {
      return "Device" + std::to_string(info.param.device) + "Package" + std::to_string(info.param.package) +
             (info.param.granted ? "" : "Refused");
    });

}  // namespace
}  // namespace isp::test
