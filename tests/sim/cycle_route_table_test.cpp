// SPDX-License-Identifier: GPL-2.0-or-later
// Every serial device type's way into ISP mode, against the whole simulated
// device of its type: an automatic run updates the device and a second run
// finds the same program, outside restart mode and in it (the operator
// switches the device on in ISP mode); FULLAUTO runs end as they must for
// each kind of route.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "devices/device_types.h"
#include "packages/device_catalogue.h"
#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

// The serial device types with a way into ISP mode, as the route list names
// them (199 stands for the bus converter connected directly).
const std::vector<uint16_t>& SerialRouteTypes() {
  static const std::vector<uint16_t> types = [] {
    std::vector<uint16_t> t = {1,   58,  2,   45,  3,   8,   4,   44,  110, 5,   6,   57,  7,   9,
                               10,  11,  12,  25,  27,  28,  33,  34,  36,  40,  41,  61,  29,  30,
                               37,  42,  13,  14,  15,  16,  20,  59,  60,  17,  31,  32,  18,  19,
                               56,  104, 21,  22,  23,  52,  24,  86,  26,  160, 35,  43,  87,  96,
                               98,  130, 46,  47,  48,  49,  50,  62,  51,  63,  64,  65,  66,  92,
                               99,  102, 123, 103, 127, 116, 117, 135, 140, 137, 146, 147, 148, 152,
                               153, 157, 158, 161, 254, 255, 53,  54,  55,  97,  101, 109, 199};
    const std::pair<uint16_t, uint16_t> common[] = {{67, 85},   {88, 91},   {93, 95},  {111, 115},
                                                    {118, 122}, {124, 126}, {128, 129}, {132, 134},
                                                    {136, 136}, {143, 143}, {149, 151}};
    for (const auto& [first, last] : common) {
      for (uint16_t type = first; type <= last; ++type) t.push_back(type);
    }
    return t;
  }();
  return types;
}

enum class Mode { Normal, Restart };

struct RouteModeCase {
  uint16_t type;
  Mode mode;
};

std::string RouteModeName(const ::testing::TestParamInfo<RouteModeCase>& info) {
  return "Type" + std::to_string(info.param.type) + (info.param.mode == Mode::Restart ? "Restarted" : "");
}

// Types always met in restart mode have no other way in.
bool AlwaysRestarted(uint16_t type) {
  return type == kBusConverterType || TraitsFor(type).Has(kSelfRestart);
}

std::vector<RouteModeCase> RouteModeCases(Mode mode) {
  std::vector<RouteModeCase> cases;
  for (uint16_t type : SerialRouteTypes()) {
    if (mode == Mode::Normal && AlwaysRestarted(type)) continue;
    cases.push_back({type, mode});
  }
  return cases;
}

// A small family keeps each whole update short. Types that put a random mark
// into their image change a page after its package's page table was made, so
// they take a family whose pages are checked by fingerprint.
Family FamilyOf(uint16_t type) { return TraitsFor(type).Has(kImageMark) ? Family::R960 : Family::P224; }
constexpr std::string_view kWaitingForIsp = "Waiting for ISP mode";
constexpr std::string_view kPowerCycle = "Power off and next power on the device";
constexpr uint64_t kOperatorReactionUs = 1'000'000;
constexpr uint64_t kBetweenRunsUs = 10'000'000;
constexpr uint64_t kStopLatencyUs = 1'000'000;
constexpr uint64_t kLateStopMs = 540'000;  // nine minutes: longer than any limited wait

bool RunUntilStalled(CycleRig& rig) {
  try {
    rig.RunAutomatic();
    return true;
  } catch (const sim::SimTimeLimitExceeded& e) {
    ADD_FAILURE() << e.what() << "\n" << rig.Transcript();
    return false;
  }
}

sim::DeviceOptions RouteDevice(uint16_t type, Mode mode) {
  sim::DeviceOptions device = sim::DeviceOptionsForType(type);
  // Restarted devices run their program until the operator switches them on in ISP mode.
  if (mode == Mode::Restart) device.start = sim::StartMode::NormalFirmware;
  device.family = FamilyOf(type);
  device.program = MakePackageData(FamilyOf(type), Kind3(type, "1.10"), 2);
  // The device reports the version of the package its flash comes to hold.
  device.knownPackages = {MakePackageData(FamilyOf(type), Kind3(type, "1.12"), 1)};
  // Older modules of type 40 need a companion image the set does not carry.
  if (type == 40) device.moduleVersion = "1.09";
  return device;
}

// The package of the type, with the rest of its companion group where it has one.
std::vector<std::vector<uint8_t>> PackagesFor(uint16_t type) {
  std::vector<std::vector<uint8_t>> packages = {MakePackageData(FamilyOf(type), Kind3(type, "1.12"), 1)};
  for (const CompanionGroup& group : kCompanionGroups) {
    if (std::find(group.members.begin(), group.members.end(), type) == group.members.end()) continue;
    uint32_t seed = 10;
    for (uint16_t member : group.members) {
      if (member != type) packages.push_back(MakePackageData(FamilyOf(member), Kind3(member, "1.12"), seed++));
    }
  }
  return packages;
}

struct RouteRig {
  RouteRig(uint16_t type, Mode mode)
      : type(type),
        rig(RouteDevice(type, mode), PackagesFor(type)),
        restarted(mode == Mode::Restart) {
    rig.ctx.portOptions.restart = restarted && !AlwaysRestarted(type);
    if (restarted) {
      // The operator switches the device on in ISP mode when told to.
      rig.status.onAdd = [this](std::string_view line) {
        if (line != kWaitingForIsp && line != kPowerCycle) return;
        rig.clock.Schedule(rig.clock.NowUs() + kOperatorReactionUs,
                           [this] { rig.MutableDevice().PowerCycle(sim::StartMode::BootLoader); });
      };
    }
  }

  // False, with the status lines reported, when the run never ended.
  // The operator starts each run a while after the last one ended. A device
  // the tool leaves in ISP mode after it checked the update the device
  // finished alone is switched off and on before it is used again.
  bool Run() {
    if (runs++ > 0 && TraitsFor(type).Has(kNoRestartAfterWait)) {
      rig.MutableDevice().PowerCycle(sim::StartMode::NormalFirmware);
    }
    rig.clock.AdvanceTo(rig.clock.NowUs() + kBetweenRunsUs);
    return RunUntilStalled(rig);
  }

  uint16_t type;
  CycleRig rig;
  bool restarted;
  int runs = 0;
};

// The status lines and what the device did, for a failure's message.
std::string Report(const CycleRig& rig) {
  const sim::DeviceCounters& c = rig.Device().Counters();
  return rig.Transcript() + "device: entries " + std::to_string(c.entries) + ", frames " +
         std::to_string(c.framesAccepted) + " accepted " + std::to_string(c.framesRejected) +
         " rejected, pages " + std::to_string(c.pageWrites) + " written " + std::to_string(c.writesRefused) +
         " refused, unknown commands " + std::to_string(c.unknownCommands) + "\n";
}

class RouteTable : public ::testing::TestWithParam<RouteModeCase> {};

TEST_P(RouteTable, UpdatesTheWholeDeviceAndThenFindsTheSame) {
  const RouteModeCase& c = GetParam();
  RouteRig r(c.type, c.mode);

  ASSERT_TRUE(r.Run());
  ASSERT_EQ(r.rig.ResultClass(), kExitUpdated) << Report(r.rig);
  EXPECT_TRUE(r.rig.HasLine("", "program successfully updated")) << Report(r.rig);
  EXPECT_GT(r.rig.Device().Counters().pageWrites, 0u);

  ASSERT_TRUE(r.Run());
  EXPECT_EQ(r.rig.ResultClass(), kExitSame) << Report(r.rig);
}

// A busy machine: each new step line takes 10 ms to draw, longer than a
// device needs to answer a key sent just before the line (a hex-line
// module's answer is there before the tool looks again, and losing its first
// byte would lose the whole line).
TEST_P(RouteTable, UpdatesTheDeviceWhereEveryStepLineTakesTime) {
  constexpr uint32_t kSlowLineMs = 10;
  const RouteModeCase& c = GetParam();
  RouteRig r(c.type, c.mode);
  r.rig.status.onAdd = [&r, operatorReads = r.rig.status.onAdd](std::string_view line) {
    if (operatorReads) operatorReads(line);
    r.rig.host.Sleep(kSlowLineMs);
  };
  ASSERT_TRUE(r.Run()) << Report(r.rig);
  EXPECT_EQ(r.rig.ResultClass(), kExitUpdated) << Report(r.rig);
}

// A run that only checks: the device is identified, compared and restarted,
// and its memory is left as it was; the update after it still finds the old
// program, and a check after that finds the same.
TEST_P(RouteTable, ACheckOnlyRunLeavesTheDeviceAsItWas) {
  const RouteModeCase& c = GetParam();
  RouteRig r(c.type, c.mode);
  const std::vector<uint8_t> oldProgram = MakePackageData(FamilyOf(c.type), Kind3(c.type, "1.10"), 2);
  r.rig.ctx.state.CheckOnly = true;
  ASSERT_TRUE(r.Run());
  EXPECT_EQ(r.rig.ResultClass(), kExitNotUpdated) << Report(r.rig);
  EXPECT_TRUE(r.rig.HasLine("needs update: 1.10 2026-10-01 TEST -> 1.12 2026-10-01 TEST")) << Report(r.rig);
  EXPECT_EQ(r.rig.Device().Counters().erases, 0u) << Report(r.rig);
  EXPECT_EQ(r.rig.Device().Counters().pageWrites, 0u) << Report(r.rig);
  EXPECT_TRUE(FlashHolds(r.rig.Device(), oldProgram, FamilyOf(c.type))) << Report(r.rig);

  r.rig.ctx.state.CheckOnly = false;
  ASSERT_TRUE(r.Run());
  ASSERT_EQ(r.rig.ResultClass(), kExitUpdated) << Report(r.rig);
  r.rig.ctx.state.CheckOnly = true;
  ASSERT_TRUE(r.Run());
  EXPECT_EQ(r.rig.ResultClass(), kExitSame) << Report(r.rig);
  EXPECT_TRUE(r.rig.ctx.state.NeedsUpdateTo.empty());
}

INSTANTIATE_TEST_SUITE_P(Normal, RouteTable, ::testing::ValuesIn(RouteModeCases(Mode::Normal)), RouteModeName);
INSTANTIATE_TEST_SUITE_P(Restart, RouteTable, ::testing::ValuesIn(RouteModeCases(Mode::Restart)), RouteModeName);

// One type of every recipe: FULLAUTO ends after the update, and a device that
// never answers ends the run with "did not enter ISP mode".
std::vector<uint16_t> OnePerRecipe() {
  std::vector<uint16_t> types;
  std::set<const EntryRecipe*> seen;
  for (uint16_t type : SerialRouteTypes()) {
    const uint16_t effective = type == kBusConverterType ? kDirectBusConverterType : type;
    if (seen.insert(TraitsFor(effective).entry).second) types.push_back(type);
  }
  return types;
}

std::string TypeName(const ::testing::TestParamInfo<uint16_t>& info) {
  return "Type" + std::to_string(info.param);
}

// FULLAUTO meets these in restart mode; the rest outside it.
bool RestartedUnderFullAuto(uint16_t type) {
  return AlwaysRestarted(type) || TraitsFor(type).Has(kFullAutoRestart);
}

class RouteFullAuto : public ::testing::TestWithParam<uint16_t> {};

TEST_P(RouteFullAuto, EndsTheProgramAfterTheUpdate) {
  const uint16_t type = GetParam();
  RouteRig r(type, RestartedUnderFullAuto(type) ? Mode::Restart : Mode::Normal);
  r.rig.ctx.portOptions.restart = false;
  r.rig.ctx.state.FullAuto = true;
  ASSERT_TRUE(r.Run());
  EXPECT_EQ(r.rig.ResultClass(), kExitUpdated) << Report(r.rig);
  EXPECT_TRUE(r.rig.controls.terminationRequested);
}

// Routes that wait for their boot loader without a time limit even under
// FULLAUTO, as the window does: the technician starts it, or Stop ends it.
bool WaitsWithoutLimit(uint16_t type) {
  static const std::set<uint16_t> kTypes = {24, 51, 99, 114, 135, 137};
  return kTypes.count(type) != 0;
}

TEST_P(RouteFullAuto, ASilentDeviceEndsTheRunOrWaitsForStop) {
  const uint16_t type = GetParam();
  sim::DeviceOptions device = RouteDevice(type, Mode::Normal);
  device.entry = sim::EntryMode::None;
  device.start = sim::StartMode::NormalFirmware;
  CycleRig rig(device, PackagesFor(type));
  rig.ctx.state.FullAuto = true;
  rig.PressStopAt(kLateStopMs);
  ASSERT_TRUE(RunUntilStalled(rig));
  const bool stopped = rig.stopPressedAtUs.has_value();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << Report(rig);
  EXPECT_EQ(rig.Device().Counters().pageWrites, 0u);
  EXPECT_EQ(stopped, WaitsWithoutLimit(type)) << Report(rig);
  if (!stopped) {
    EXPECT_TRUE(rig.controls.terminationRequested);
  }
}

INSTANTIATE_TEST_SUITE_P(Recipes, RouteFullAuto, ::testing::ValuesIn(OnePerRecipe()), TypeName);

// Stop pressed at any moment of a route's waits ends the cycle promptly:
// nothing written, "did not enter ISP mode".
struct StopCase {
  uint16_t type;
  uint32_t atMs;
};

std::vector<StopCase> StopCases() {
  std::vector<StopCase> cases;
  for (uint16_t type : OnePerRecipe()) {
    for (uint32_t atMs : {300u, 2500u, 9000u}) cases.push_back({type, atMs});
  }
  return cases;
}

class RouteStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RouteStop, EndsTheCyclePromptly) {
  const StopCase& c = GetParam();
  sim::DeviceOptions device = RouteDevice(c.type, Mode::Normal);
  device.entry = sim::EntryMode::None;
  device.start = sim::StartMode::NormalFirmware;
  CycleRig rig(device, PackagesFor(c.type));
  rig.PressStopAt(c.atMs);
  ASSERT_TRUE(RunUntilStalled(rig));
  EXPECT_EQ(rig.Device().Counters().pageWrites, 0u);
  if (!rig.stopPressedAtUs) return;  // the route gave up before the stop
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << Report(rig);
  EXPECT_LT(rig.clock.NowUs() - *rig.stopPressedAtUs, kStopLatencyUs) << Report(rig);
}

INSTANTIATE_TEST_SUITE_P(Recipes, RouteStop, ::testing::ValuesIn(StopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return "Type" + std::to_string(info.param.type) + "At" + std::to_string(info.param.atMs);
                         });

}  // namespace
}  // namespace isp::test
