// SPDX-License-Identifier: GPL-2.0-or-later
// Whole Program commands in virtual time against devices on the simulated USB
// bus: one row per USB device type, each updating the whole memory and then
// finding "the same"; and the faults of the USB link.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "support/hid_cycle_rig.h"

namespace isp::test {
namespace {

// Identity blocks of kind 3 name types up to 255.
IdentityFields IdentityOf(uint16_t type, std::string version) {
  return type > 255 ? Kind5(type, 255, version) : Kind3(type, std::move(version));
}

// A package whose image carries its page count: `pages` pages of program,
// then the header page (the count at byte 8, low byte first), which the tool
// takes from 0xFC000 and writes at the page index `pages`. The image holds it
// at that index too, so the package's page values are those of the device's
// memory.
constexpr Family kCountedFamily = Family::P8096;
constexpr std::size_t kHeaderAt = 0xFC000;
constexpr std::size_t kCountAt = kHeaderAt + 8;
constexpr uint32_t kCountedPages = 100;

std::vector<uint8_t> CountedPackage(std::string version, uint32_t seed, uint32_t pages = kCountedPages) {
  const FamilyInfo& info = GetFamilyInfo(kCountedFamily);
  std::vector<uint8_t> image(pack::RawImageSize(info), 0xFF);
  const std::vector<uint8_t> program = RandomBytes((pages + 1) * kPageSize, seed);
  std::copy(program.begin(), program.end(), image.begin());
  uint8_t* header = image.data() + pages * kPageSize;
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(pages >> (8 * i));
  std::copy_n(header, kPageSize, image.begin() + kHeaderAt);
  pack::BuildRequest request{kCountedFamily, image, false, IdentityOf(kCountedType, std::move(version)),
                             BuiltInSharedValues().pageValueSeed};
  pack::BuildResult built = pack::BuildPackageData(request);
  EXPECT_TRUE(built.ok()) << built.error;
  return built.data;
}

std::vector<uint8_t> HidPackage(uint16_t type, std::string version, uint32_t seed) {
  if (type == kCountedType) return CountedPackage(std::move(version), seed);
  return MakePackageData(Family::R960, IdentityOf(type, std::move(version)), seed);
}

Family HidFamilyOf(uint16_t type) { return type == kCountedType ? kCountedFamily : Family::R960; }

bool FlashHolds(const sim::SimHidDevice& device, const std::vector<uint8_t>& data) {
  if (device.Device().Options().pageCountHeader) return sim::FlashHoldsCountedProgram(device.Device().Flash(), data);
  return test::FlashHolds(device.Device(), data, Family::R960);
}

constexpr uint32_t kBetweenRunsMs = 5000;
constexpr std::array<uint16_t, 4> kPaired = {100, 105, 131, 154};

class HidTypeCycle : public ::testing::TestWithParam<uint16_t> {};

TEST_P(HidTypeCycle, UpdatesTheWholeMemoryThenFindsTheSame) {
  const uint16_t type = GetParam();
  const auto newer = HidPackage(type, "1.12", 1);
  const auto older = HidPackage(type, "1.10", 2);
  // A module or processor package without its partner is an incomplete set.
  const bool alone = std::find(kPaired.begin(), kPaired.end(), type) != kPaired.end();
  HidCycleRig rig({newer}, [alone](ScriptedOperator& op) {
    if (alone) op.ExpectMessage(kIncompleteSetMessage);
  });
  sim::SimHidDevice& device = rig.AddDevice(type, HidFamilyOf(type), older, {}, {newer});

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
                         ::testing::Values(100, 105, 131, 138, 141, 142, 144, 154, 159, 262));


// The operator's instruction, the USB types included: outside restart mode
// "CELVO-ETH checking" for type 100 and "Starting ISP mode" for the others;
// in restart mode the type's restart line. The entry's "ok" stands on it;
// 138 and 159 are met in ISP mode and have no entry (nor, being USB
// devices, the confirmation), so nothing stands there.
struct InstructionCase {
  uint16_t type;
  bool restart;
  const char* line;
  const char* result = "ok";
};

void PrintTo(const InstructionCase& c, std::ostream* os) {
  *os << c.type << (c.restart ? " in restart mode" : "") << ": \"" << c.line << "\"";
}

class HidInstruction : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(HidInstruction, TheOperatorIsToldWhatComesNextAndItsOkStandsThere) {
  const InstructionCase c = GetParam();
  const auto newer = HidPackage(c.type, "1.12", 1);
  const bool alone = std::find(kPaired.begin(), kPaired.end(), c.type) != kPaired.end();
  HidCycleRig rig({newer}, [alone](ScriptedOperator& op) {
    if (alone) op.ExpectMessage(kIncompleteSetMessage);
  });
  rig.AddDevice(c.type, HidFamilyOf(c.type), HidPackage(c.type, "1.10", 2), {}, {newer});
  rig.ctx.portOptions.restart = c.restart;
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  ASSERT_FALSE(rig.status.lines.empty());
  // The first line of the run, and no bare result before the module version.
  EXPECT_EQ(rig.status.lines.front().text, c.line) << rig.Transcript();
  EXPECT_EQ(rig.status.lines.front().result, c.result) << rig.Transcript();
  for (const auto& line : rig.status.lines) EXPECT_FALSE(line.text.empty() && line.result == "ok") << rig.Transcript();
}

std::string InstructionName(const ::testing::TestParamInfo<InstructionCase>& info) {
  return std::to_string(info.param.type) + (info.param.restart ? "Restart" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Types, HidInstruction,
    ::testing::Values(InstructionCase{100, false, "CELVO-ETH checking"},
                      InstructionCase{105, false, "Starting ISP mode"},
                      InstructionCase{131, false, "Starting ISP mode"},
                      InstructionCase{138, false, "Starting ISP mode", ""},
                      InstructionCase{141, false, "Starting ISP mode"},
                      InstructionCase{142, false, "Starting ISP mode"},
                      InstructionCase{144, false, "Starting ISP mode"},
                      InstructionCase{154, false, "Starting ISP mode"},
                      InstructionCase{159, false, "Starting ISP mode", ""},
                      InstructionCase{262, false, "Starting ISP mode"},
                      InstructionCase{100, true, "Power off and next power on the device"},
                      InstructionCase{105, true, "Waiting for ISP mode"},
                      InstructionCase{141, true, "Waiting for ISP mode"}),
    InstructionName);

// A USB device resets at its restart within milliseconds of acknowledging
// it, as real hardware does, or later. Whatever the delay, a good update
// ends with 6, and without the whole finish wait: a removal that came before
// the wait began counts. Types that come back by themselves after the
// restart (105: restart loop; 131, 144, 154: two phases) and those that do
// not (141, 142, 262: restart loop).
struct ResetCase {
  uint16_t type;
  uint32_t delayMs;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.type << ", reset " << c.delayMs << " ms after F4"; }

class HidFastReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(HidFastReset, AGoodUpdateEndsWithSixWhateverTheDelay) {
  const ResetCase c = GetParam();
  const auto newer = HidPackage(c.type, "1.12", 1);
  const bool alone = std::find(kPaired.begin(), kPaired.end(), c.type) != kPaired.end();
  HidCycleRig rig({newer}, [alone](ScriptedOperator& op) {
    if (alone) op.ExpectMessage(kIncompleteSetMessage);
  });
  sim::SimHidDevice& device = rig.AddDevice(c.type, HidFamilyOf(c.type), HidPackage(c.type, "1.10", 2),
                                            [&c](sim::SimHidOptions& o) { o.resetGoneUs = c.delayMs * 1000ull; },
                                            {newer});
  const uint64_t startUs = rig.clock.NowUs();
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(device, newer)) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
  // Nobody is asked to plug in a device that is away for its restart.
  EXPECT_FALSE(rig.HasLine("Plug the USB cable")) << rig.Transcript();
  if (TraitsFor(c.type).Has(kReruns)) {
    EXPECT_TRUE(rig.HasLine("Waiting for end of programming", "ok")) << rig.Transcript();
  }
  // The finish wait is 32 s (105) or 90 s; the device is back within 2 s.
  EXPECT_LT(rig.clock.NowUs() - startUs, 30'000'000u) << rig.Transcript();
}

std::vector<ResetCase> ResetCases() {
  std::vector<ResetCase> cases;
  for (uint16_t type : {105, 154, 141, 142, 262, 131, 144}) {
    for (uint32_t ms : {0u, 1u, 5u, 20u, 49u, 50u, 51u, 100u, 300u}) cases.push_back({type, ms});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Delays, HidFastReset, ::testing::ValuesIn(ResetCases()),
                         [](const auto& info) {
                           return std::to_string(info.param.type) + "After" + std::to_string(info.param.delayMs) + "ms";
                         });

constexpr uint16_t kFramedType = 141;
constexpr uint16_t kPlainType = 138;

std::vector<uint8_t> Newer(uint16_t type) { return HidPackage(type, "1.12", 1); }
std::vector<uint8_t> Older(uint16_t type) { return HidPackage(type, "1.10", 2); }

bool HasLineStarting(const HidCycleRig& rig, std::string_view start) {
  return std::any_of(rig.status.lines.begin(), rig.status.lines.end(),
                     [start](const auto& line) { return line.text.rfind(start, 0) == 0; });
}

// Pulled out while the pages are written: the operator's stop, never a success.
TEST(HidFaults, DevicePulledOutMidWriteStopsAsTheOperatorDoes) {
  for (uint16_t type : {kFramedType, kPlainType}) {
    HidCycleRig rig({Newer(type)});
    sim::SimHidDevice& device =
        rig.AddDevice(type, Family::R960, Older(type), [](sim::SimHidOptions& o) { o.pullOutAtReport = 200; });
    rig.RunAutomatic();
    const int result = ExitResultClass(rig.ctx.state.ExitCode);
    EXPECT_TRUE(result == kExitNotUpdated || result == kExitNoIsp) << type << "\n" << rig.Transcript();
    EXPECT_TRUE(HasLineStarting(rig, "WRITE ERROR: No such device (13)")) << rig.Transcript();
    EXPECT_FALSE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
    EXPECT_FALSE(rig.hid.Attached());
    EXPECT_FALSE(FlashHolds(device, Newer(type)));
  }
}

// Pulled out once ISP mode was reached, before the update decision: the
// device was reached (4), it did not fail to enter ISP mode (3); pulled out
// before ISP mode it is 3 (docs/README.md: "status 3 before ISP mode, 4
// after, never 6").
TEST(HidFaults, DevicePulledOutAfterIspModeBeforeTheDecisionEndsWithFour) {
  for (uint16_t type : {kFramedType, kPlainType, uint16_t{105}, uint16_t{154}}) {
    const bool alone = std::find(kPaired.begin(), kPaired.end(), type) != kPaired.end();
    HidCycleRig rig({Newer(type)}, [alone](ScriptedOperator& op) {
      if (alone) op.ExpectMessage(kIncompleteSetMessage);
    });
    sim::SimHidDevice& device = rig.AddDevice(type, Family::R960, Older(type));
    rig.status.onAdd = [&rig, &device](std::string_view text) {
      if (text == "ISP module version") rig.bus.Pull(device);
    };
    rig.RunAutomatic();
    EXPECT_TRUE(rig.ctx.state.IspReached) << type;
    EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNotUpdated) << type << "\n" << rig.Transcript();
    EXPECT_FALSE(rig.HasLine("Program version in file")) << rig.Transcript();
    EXPECT_FALSE(FlashHolds(device, Newer(type)));
  }
}

TEST(HidFaults, DevicePulledOutBeforeIspModeEndsWithThree) {
  HidCycleRig rig({Newer(kFramedType)});
  sim::SimHidDevice& device = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  ASSERT_EQ(device.Mode(), sim::HidMode::Program);
  // Pulled out while its program is asked for the boot loader.
  rig.status.onAdd = [&rig, &device](std::string_view text) {
    if (text == "Starting ISP mode") rig.bus.Pull(device);
  };
  rig.RunAutomatic();
  EXPECT_FALSE(rig.ctx.state.IspReached);
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNoIsp) << rig.Transcript();
}

// One failed write: a status line, and the command goes out again.
TEST(HidFaults, FailedWriteIsReportedAndTheCommandRetried) {
  for (uint16_t type : {kFramedType, kPlainType}) {
    HidCycleRig rig({Newer(type)});
    sim::SimHidDevice& device =
        rig.AddDevice(type, Family::R960, Older(type), [](sim::SimHidOptions& o) { o.failWriteAtReport = 150; });
    rig.RunAutomatic();
    EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << type << "\n" << rig.Transcript();
    EXPECT_TRUE(HasLineStarting(rig, "WRITE ERROR: Input/output error (5)")) << rig.Transcript();
    EXPECT_TRUE(FlashHolds(device, Newer(type)));
  }
}

// A device that leaves for its boot loader and never comes back: the cycle's bound.
TEST(HidFaults, DeviceThatNeverComesBackEndsWithoutIspMode) {
  HidCycleRig rig({Newer(kFramedType)});
  sim::SimHidDevice& device = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType),
                                            [](sim::SimHidOptions& o) { o.comesBack = false; });
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNoIsp) << rig.Transcript();
  EXPECT_EQ(device.Reenumerations(), 1u);
  // Identification attempts, the ready word and the 14.7 s return wait, once.
  EXPECT_LT(rig.clock.NowUs(), 60'000'000u);
  EXPECT_FALSE(FlashHolds(device, Newer(kFramedType)));
}

// Two devices and nobody to pick one: a clear end, neither is touched.
TEST(HidFaults, TwoMatchingDevicesInAnAutomaticRunEndClearly) {
  HidCycleRig rig({Newer(kFramedType)});
  sim::SimHidDevice& a = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  sim::SimHidDevice& b = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Several USB devices: leave one plugged in", "?")) << rig.Transcript();
  EXPECT_EQ(rig.bus.Counters().reportsWritten, 0u);
  EXPECT_EQ(rig.controls.portPanel, " ");
  EXPECT_EQ(rig.hid.Listed().size(), 2u);
  EXPECT_FALSE(FlashHolds(a, Newer(kFramedType)));
  EXPECT_FALSE(FlashHolds(b, Newer(kFramedType)));
}

// Only the maker's devices of the wanted product are listed.
TEST(HidFaults, OtherProductsAndVendorsAreNotListed) {
  HidCycleRig rig({Newer(kFramedType)});
  rig.AddDevice(kFramedType, Family::R960, Older(kFramedType), [](sim::SimHidOptions& o) { o.productId = 142; });
  rig.AddDevice(kFramedType, Family::R960, Older(kFramedType), [](sim::SimHidOptions& o) { ++o.vendorId; });
  sim::SimHidDevice& wanted = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  rig.RunAutomatic();
  EXPECT_EQ(rig.hid.Listed().size(), 1u);
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(wanted, Newer(kFramedType)));
}

// None plugged in: the run waits for the cable, and goes on once it is in.
TEST(HidFaults, PlugInWaitTakesTheDeviceThatArrives) {
  HidCycleRig rig({Newer(kFramedType)});
  rig.host.At(10'000, [&rig] { rig.AddDevice(kFramedType, Family::R960, Older(kFramedType)); });
  rig.RunAutomatic();
  EXPECT_TRUE(rig.HasLine("Plug the USB cable", "ok")) << rig.Transcript();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  ASSERT_EQ(rig.devices.size(), 1u);
  EXPECT_TRUE(FlashHolds(*rig.devices[0], Newer(kFramedType)));
}

TEST(HidFaults, PlugInWaitOfAnUnattendedRunIsBounded) {
  HidCycleRig rig({Newer(kFramedType)});
  rig.RunAutomatic();
  EXPECT_TRUE(rig.HasLine("Plug the USB cable")) << rig.Transcript();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNoIsp) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), 120'000'000u);
  EXPECT_EQ(rig.ctx.state.PackageIndex, 1) << "no other package to try";
}

// The operator picks the second of two listed devices; only that one is updated.
TEST(HidFaults, OperatorPicksOneOfTwoDevices) {
  HidCycleRig rig({Newer(kFramedType)});
  sim::SimHidDevice& a = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  sim::SimHidDevice& b = rig.AddDevice(kFramedType, Family::R960, Older(kFramedType));
  rig.host.At(3'000, [&rig] {
    EXPECT_TRUE(rig.controls.hidListShown);
    EXPECT_EQ(rig.controls.hidLines.size(), 2u);
    rig.controls.hidChoice = 1;
  });
  rig.op.Expect("Continue ?", Answer::Yes);
  rig.RunInteractive();
  EXPECT_TRUE(rig.HasLine("Select USB device", "ok")) << rig.Transcript();
  EXPECT_FALSE(rig.controls.hidListShown);
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_FALSE(FlashHolds(a, Newer(kFramedType)));
  EXPECT_TRUE(FlashHolds(b, Newer(kFramedType)));
}


// The module's package and the processor's: the module first, and once it is
// the same the processor behind it, through the ISP frame; both end up to date.
TEST(HidCompanion, ModuleThenProcessorBehindIt) {
  const auto module = HidPackage(105, "1.12", 11);
  const auto processor = HidPackage(100, "1.12", 12);
  HidCycleRig rig({module, processor});
  sim::SimHidDevice& device =
      rig.AddModuleWithProcessor(105, HidPackage(105, "1.10", 13), 100, HidPackage(100, "1.10", 14));
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(test::FlashHolds(device.Device(), module, Family::R960)) << rig.Transcript();
  ASSERT_NE(device.Processor(), nullptr);
  EXPECT_TRUE(test::FlashHolds(*device.Processor(), processor, Family::R960)) << rig.Transcript();
  EXPECT_EQ(rig.bus.Counters().writesFailed, 0u);

  rig.host.Sleep(kBetweenRunsMs);
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitSame) << rig.Transcript();
}


// A package whose page count is missing or runs past its image pages cannot
// be written as a whole: the device is left as it was, and the run says so.
struct BadCount {
  const char* what;
  uint32_t count;
};

class HidCountedImageFault : public ::testing::TestWithParam<BadCount> {};

TEST_P(HidCountedImageFault, LeavesTheDeviceUntouched) {
  std::vector<uint8_t> newer = CountedPackage("1.12", 1);
  for (int i = 0; i < 4; ++i) newer[kCountAt + i] = static_cast<uint8_t>(GetParam().count >> (8 * i));
  const auto older = CountedPackage("1.10", 2);
  HidCycleRig rig({newer});
  sim::SimHidDevice& device = rig.AddDevice(kCountedType, kCountedFamily, older, {}, {newer});
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNotUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Page count in file", "ERROR")) << rig.Transcript();
  EXPECT_FALSE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
  EXPECT_EQ(device.Device().Counters().erases, 0u);
  EXPECT_EQ(device.Device().Counters().pageWrites, 0u);
  EXPECT_TRUE(FlashHolds(device, older));
}

INSTANTIATE_TEST_SUITE_P(Counts, HidCountedImageFault,
                         ::testing::Values(BadCount{"Missing", 0xFFFFFFFF}, BadCount{"PastTheImage", 8096},
                                           BadCount{"FarPastTheImage", 0x01000000}),
                         [](const auto& info) { return std::string(info.param.what); });


// A USB module running its program: it is asked for ISP mode, leaves and comes
// back under its name as a new device; the processor behind it misses its
// first entry key while it starts, so the second round of the processor's
// entry takes it. Its update then ends with the module's report of what was
// updated.
struct ModuleRun {
  uint16_t type;
  const char* said;
  const char* line;
};

class HidModuleCycle : public ::testing::TestWithParam<ModuleRun> {};

TEST_P(HidModuleCycle, EntersThroughBothPhasesAndReportsTheUpdatedPart) {
  const ModuleRun run = GetParam();
  const auto newer = HidPackage(run.type, "1.12", 21);
  const bool alone = std::find(kPaired.begin(), kPaired.end(), run.type) != kPaired.end();
  HidCycleRig rig({newer}, [alone](ScriptedOperator& op) {
    if (alone) op.ExpectMessage(kIncompleteSetMessage);
  });
  sim::SimHidDevice& device = rig.AddDevice(run.type, Family::R960, HidPackage(run.type, "1.10", 22),
                                            [&run](sim::SimHidOptions& o) {
                                              o.keysMissed = 1;
                                              o.finishWord = run.said;
                                            });
  ASSERT_EQ(device.Mode(), sim::HidMode::Program);
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(device, newer)) << rig.Transcript();
  // Into ISP mode, back after the update's restart, and after the last restart.
  EXPECT_EQ(device.Reenumerations(), 3u) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Waiting for end of programming", run.line)) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
}

// The processor behind the module never takes its key: every round of its
// entry is spent, and the run ends without ISP mode, its memory untouched.
TEST(HidModuleFaults, ProcessorThatNeverTakesItsKeyEndsWithoutIspMode) {
  const auto newer = HidPackage(131, "1.12", 21);
  const auto older = HidPackage(131, "1.10", 22);
  HidCycleRig rig({newer}, [](ScriptedOperator& op) { op.ExpectMessage(kIncompleteSetMessage); });
  sim::SimHidDevice& device =
      rig.AddDevice(131, Family::R960, older, [](sim::SimHidOptions& o) { o.keysMissed = 1000; });
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitNoIsp) << rig.Transcript();
  EXPECT_EQ(device.Device().Counters().identifications, 0u);
  EXPECT_EQ(device.Device().Counters().erases, 0u);
  EXPECT_TRUE(FlashHolds(device, older));
}

INSTANTIATE_TEST_SUITE_P(Words, HidModuleCycle,
                         ::testing::Values(ModuleRun{131, "OK:ETH", "ETH updated"},
                                           ModuleRun{144, "OK:XN", "XN updated"},
                                           ModuleRun{154, "OK:TORVA", "TORVA updated"}),
                         [](const auto& info) { return std::to_string(info.param.type); });

// Another word from the module gives no such line.
TEST(HidModuleFaults, OtherWordGivesNoUpdatedLine) {
  const auto newer = HidPackage(131, "1.12", 21);
  HidCycleRig rig({newer}, [](ScriptedOperator& op) { op.ExpectMessage(kIncompleteSetMessage); });
  rig.AddDevice(131, Family::R960, HidPackage(131, "1.10", 22),
                [](sim::SimHidOptions& o) { o.finishWord = "OK:ETHX"; });
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  for (const char* line : {"ETH updated", "XN updated", "TORVA updated"}) {
    EXPECT_FALSE(rig.HasLine("", line)) << rig.Transcript();
  }
}


// The largest family over a framed link: the blank check's thousands of
// progress dots come in messages the link takes whole, its end right after
// them, and every page is written at the first attempt.
TEST(HidLargestFamily, FramedUpdateThenTheSame) {
  constexpr Family kLargest = Family::P16256;
  const auto newer = MakePackageData(kLargest, Kind3(kFramedType, "1.12"), 31);
  const auto older = MakePackageData(kLargest, Kind3(kFramedType, "1.10"), 32);
  HidCycleRig rig({newer});
  sim::SimHidDevice& device = rig.AddDevice(kFramedType, kLargest, older, {}, {newer});
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitUpdated) << rig.Transcript();
  EXPECT_EQ(device.Device().Counters().blankChecks, 1u) << rig.Transcript();
  EXPECT_EQ(device.Device().Counters().pageWrites, GetFamilyInfo(kLargest).writeCount);
  EXPECT_TRUE(test::FlashHolds(device.Device(), newer, kLargest));

  rig.host.Sleep(kBetweenRunsMs);
  rig.RunAutomatic();
  EXPECT_EQ(ExitResultClass(rig.ctx.state.ExitCode), kExitSame) << rig.Transcript();
}

}  // namespace
}  // namespace isp::test
