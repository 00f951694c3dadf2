// SPDX-License-Identifier: GPL-2.0-or-later
// Whole Program commands in virtual time against simulated devices: one row
// per device type and scenario, each checked by its exit code, its status
// lines and the device's memory.

#include <gtest/gtest.h>

#include <functional>

#include "support/cycle_rig.h"
#include "support/running_device.h"

namespace isp::test {
namespace {

// Builds a package with a kind 3 identity. The default date keeps two packages of one type apart
// by version and seed only, so tests that need a different program in the device pass another seed
// for it.
std::vector<uint8_t> Package(Family family, uint16_t type, std::string version, uint32_t seed,
                             std::string date = "2026-10-01") {
  return MakePackageData(family, Kind3(type, std::move(version), std::move(date)), seed);
}

// Both runs share one rig, so the second run meets the flash that the first one wrote. That is
// what turns the result from kExitUpdated into kExitSame.
TEST(CycleUpdate, AutomaticRunUpdatesThenFindsTheSame) {
  const auto newer = Package(Family::R960, 27, "1.12", 1);
  const auto older = Package(Family::R960, 27, "1.10", 2);
  CycleRig rig(RunningDevice(27, Family::R960, older), {newer});

  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "program successfully updated")) << rig.Transcript();
  EXPECT_TRUE(FlashHolds(rig.Device(), newer, Family::R960));
  EXPECT_TRUE(rig.controls.terminationRequested);

  // The first run left this flag set, as checked just above, so it is cleared to let the second
  // run start as a new one would.
  rig.controls.terminationRequested = false;
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitSame) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Program version in file")) << rig.Transcript();
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// One scenario on a type 27 module (R960, keyed entry handshake).
struct Scenario {
  std::string name;
  // The value "same" is not a version: the test then puts the package itself into the device, byte
  // for byte, instead of building a second image.
  std::string deviceVersion;   // the program in the device
  std::string packageVersion;  // the package the tool carries
  // Runs on the options before the rig is built from them; null leaves the device as RunningDevice
  // made it.
  std::function<void(sim::DeviceOptions&)> device;
  // Runs on the finished rig just before the program command; null when the scenario needs no
  // script.
  std::function<void(CycleRig&)> before;  // operator script, stops
  // Picks both the rig's arguments ("1", "AUTO" or none) and the way the run is started. An
  // interactive scenario also gets the port dialog answered with COM1.
  bool automatic;
  // The whole exit code, including a region letter in the high byte: module version 5.00 shows the
  // letter W, which is 87 in ASCII, so that row expects 87 * 256 + kExitUpdated.
  int32_t exitCode;
  std::vector<std::string> lines;  // step lines (text | result) that must show
  // Checked in both directions: false means the flash must not hold the package at the end. A
  // device that held the package from the start also counts as true, even if nothing was written.
  bool flashUpdated;
  Family family = Family::R960;
  uint8_t deviceLanguage = 255;   // 255: a kind 3 identity without a language
  uint8_t packageLanguage = 255;
};

// Builds either side of a scenario from one description. Language 255 gives a kind 3 identity, any
// other value a kind 5 identity carrying that language. In the language conflict row the device
// image gets language 2 and the package language 1, both at type 27.
std::vector<uint8_t> ScenarioPackage(const Scenario& s, bool forDevice, uint32_t seed) {
  const uint8_t language = forDevice ? s.deviceLanguage : s.packageLanguage;
  const std::string& version = forDevice ? s.deviceVersion : s.packageVersion;
  if (language == 255) return Package(s.family, 27, version, seed);
  return MakePackageData(s.family, Kind5(27, language, version), seed);
}

class CycleScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CycleScenario, EndsAsTheOperatorWouldExpect) {
  const Scenario& s = GetParam();
  const auto package = ScenarioPackage(s, false, 1);
  // A device version "same" holds exactly the package.
  sim::DeviceOptions options =
      RunningDevice(27, s.family, s.deviceVersion == "same" ? package : ScenarioPackage(s, true, 2));
  // The faults and modes have to be in the options before the next statement hands them to the
  // rig.
  if (s.device) s.device(options);
  CycleRig rig(options, {package}, s.automatic ? std::vector<std::string>{"1", "AUTO"}
                                                : std::vector<std::string>{});
  // Only the interactive run is started without a port argument, so the answer to the port dialog
  // must be waiting before the run begins.
  if (!s.automatic) rig.op.ExpectPortDialog(std::string("COM1"));
  if (s.before) s.before(rig);
  if (s.automatic) rig.RunAutomatic();
  else rig.RunInteractive();

  EXPECT_EQ(rig.ctx.state.ExitCode, s.exitCode) << rig.Transcript();
  for (const std::string& line : s.lines) {
    // The first bar splits text from result: "Erasing|ok" looks for "Erasing" with "ok", and "|ok"
    // looks for an empty text with "ok". Without a bar, as in "Programming", the whole string is
    // the text and the result is passed as empty.
    const auto bar = line.find('|');
    EXPECT_TRUE(rig.HasLine(line.substr(0, bar), bar == std::string::npos ? "" : line.substr(bar + 1)))
        << "missing \"" << line << "\" in\n" << rig.Transcript();
  }
  // Comparing the two booleans makes a row fail both when an expected update is missing and when
  // the package was written although the scenario should have prevented it.
  EXPECT_EQ(FlashHolds(rig.Device(), package, s.family), s.flashUpdated);
}

// The rows are positional, in the order of Scenario's fields, so a field added in the middle
// shifts every row. The last three fields may be left out and then mean family R960 and no
// language on either side. The fault rows differ in what the device does: ignoring writes to page
// 7 has to show up in verification, while silence after page 40 breaks off the programming step
// itself.
const Scenario kScenarios[] = {
    {"Update", "1.10", "1.12", nullptr, nullptr, true, kExitUpdated,
     {"Erasing|ok", "Programming|ok", "|program successfully updated"}, true},
    {"OperatorConfirmsAndKeepsSettings", "1.10", "1.12", nullptr,
     [](CycleRig& rig) {
       rig.op.Expect("Continue ?", Answer::Yes, 1);
       // No value is entered here. The next row sets RestoreDefaults instead and scripts no such
       // question, yet expects the restoring step.
       rig.op.ExpectInput("Restore default settings ?", std::nullopt);
     },
     false, kExitUpdated, {}, true},
    {"AutoDefaultRestoresWithoutAsking", "1.10", "1.12", nullptr,
     [](CycleRig& rig) { rig.ctx.state.RestoreDefaults = true; }, true, kExitUpdated,
     {"Restoring default settings|ok"}, true},
    {"OperatorDeclines", "1.10", "1.12", nullptr,
     [](CycleRig& rig) { rig.op.Expect("Continue ?", Answer::No, 1); }, false, kExitNotUpdated,
     {"Restarting|ok"}, false},
    {"OlderPackageYes", "1.12", "1.10", nullptr,
     [](CycleRig& rig) {
       // With 1.12 in the device and 1.10 in the package, this question takes the place of
       // "Continue ?"; after a yes the settings question still follows.
       rig.op.Expect("older than in device", Answer::Yes, 2);
       rig.op.ExpectInput("Restore default settings ?", std::nullopt);
     },
     false, kExitUpdated, {}, true},
    {"OlderPackageNo", "1.12", "1.10", nullptr,
     [](CycleRig& rig) { rig.op.Expect("older than in device", Answer::No, 2); }, false, kExitNotUpdated,
     {"Restarting|ok"}, false},
    {"VerifyKeepsFailing", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.faults.ignoredWritePages = {7}; }, nullptr, true, kExitNotUpdated,
     {"Verifying|ERROR"}, false},
    {"RegionLetterInExitCode", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.moduleVersion = "5.00"; }, nullptr, true, 87 * 256 + kExitUpdated,
     {"ISP module version|5.00 / 0100000000000000 = W"}, true},
    {"DeviceGoesSilentMidWrite", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.faults.silentAfterPage = 40; }, nullptr, true, kExitNotUpdated,
     {"Programming"}, false},
    {"RepliesCorruptedOnTheWire", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.faults.corruptSentBytes = 0.002; }, nullptr, true, kExitUpdated,
     {"|program successfully updated"}, true},
    {"LanguageConflictWithoutServiceMarker", "1.10", "1.12", nullptr, nullptr, true, kExitNotUpdated,
     {"|Language versions conflict !!!"}, false, Family::R960, 2, 1},
    {"SameLanguageIsNoConflict", "1.10", "1.12", nullptr, nullptr, true, kExitUpdated, {}, true,
     Family::R960, 1, 1},
    {"ProtectedMemoryIsLiftedBeforeWriting", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.memoryProtected = true; }, nullptr, true, kExitUpdated,
     {"Option registers|protected", "|ok"}, true, Family::B256},
    {"ProtectedP416RegistersAreSet", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.memoryProtected = true; }, nullptr, true, kExitUpdated,
     {"Option registers|protected", "|ok"}, true, Family::P416},
    {"SameProgramButProtectedNeedsUpdate", "same", "1.12",
     [](sim::DeviceOptions& o) { o.memoryProtected = true; }, nullptr, true, kExitUpdated,
     {"Comparing|the same", "Option registers|need update", "Option registers|protected"}, true, Family::B256},
    {"SameProgramAndRegistersInOrder", "same", "1.12", nullptr, nullptr, true, kExitSame,
     {"Comparing|the same", "Option registers|ok"}, true, Family::B256},
    {"SilentDevice", "1.10", "1.12",
     [](sim::DeviceOptions& o) { o.entry = sim::EntryMode::None; }, nullptr, true, kExitNoIsp, {}, false},
};

// The scenario's name becomes part of the test's name, so it must be unique in the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Type27, CycleScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

TEST(CycleStop, StopDuringThePromptWaitEndsWithoutTryingTheNextPackage) {
  sim::DeviceOptions options = RunningDevice(27, Family::R960, Package(Family::R960, 27, "1.10", 2));
  // A device that cannot be entered keeps the run waiting, so the stop at 300 ms falls inside the
  // wait for the first package.
  options.entry = sim::EntryMode::None;
  CycleRig rig(options, {Package(Family::R960, 27, "1.12", 1), Package(Family::R960, 28, "1.12", 3)}, {});
  rig.PressStopAt(300);
  rig.op.ExpectPortDialog(std::string("COM1"));
  rig.RunInteractive();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitNoIsp);
  // The index counts from 1, so 1 means the run was still on the first package when it ended.
  EXPECT_EQ(rig.ctx.state.PackageIndex, 1);  // package 2 was never loaded
  EXPECT_EQ(rig.link.SelectedPort(), "");    // the next Program command asks for the port
}

TEST(CyclePort, APortThatCannotBeOpenedEndsWithTwo) {
  CycleRig rig(RunningDevice(27, Family::R960, {}), {Package(Family::R960, 27, "1.12", 1)});
  // The command is called directly here rather than through RunAutomatic, so both mode flags are
  // set by hand. FullAuto is what makes a failed run request termination.
  rig.ctx.state.AutoMode = true;
  rig.ctx.state.FullAuto = true;
  rig.link.SelectPort("COM7");  // no such port
  IprogramClick(rig.tool);
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitPortFailed);
  EXPECT_TRUE(rig.controls.terminationRequested);
}

TEST(CycleConflict, OtherHardwareIsAConflictAndTheNextPackageIsTried) {
  // The device is a type 28 whose program says it is hardware 27; its boot
  // loader does not name a type.
  sim::DeviceOptions options = RunningDevice(28, Family::R960, Package(Family::R960, 27, "1.10", 2));
  options.idReply = sim::IdReplyForm::LowerV;
  // This is the only package, so moving on after the conflict exhausts the set, and the run ends
  // with kExitNoIsp rather than kExitNotUpdated.
  CycleRig rig(options, {Package(Family::R960, 28, "1.12", 1)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("", "Versions conflict !!!")) << rig.Transcript();
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

TEST(CyclePackages, TheSecondOfThreePackagesFits) {
  const auto fits = Package(Family::R960, 27, "1.12", 1);
  // The fitting package sits between two of other types, so the run has to pass over type 12 and
  // then stop at index 2 without going on to type 28.
  CycleRig rig(RunningDevice(27, Family::R960, Package(Family::R960, 27, "1.10", 2)),
               {Package(Family::R960, 12, "1.12", 3), fits, Package(Family::R960, 28, "1.12", 4)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitUpdated) << rig.Transcript();
  EXPECT_EQ(rig.ctx.state.PackageIndex, 2);
  EXPECT_TRUE(FlashHolds(rig.Device(), fits, Family::R960));
}

TEST(CyclePackages, NoPackageFitsEndsWithThree) {
  sim::DeviceOptions device = RunningDevice(27, Family::R960, Package(Family::R960, 27, "1.10", 2));
  CycleRig rig(device, {Package(Family::R960, 12, "1.12", 3), Package(Family::R960, 28, "1.12", 4)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitNoIsp);
  EXPECT_EQ(rig.ctx.state.PackageIndex, 0);  // the loader ran out of packages
  EXPECT_FALSE(rig.controls.terminationRequested);  // AUTO stays for an operator after a failure
  // The port choice is dropped after the failure, just as it is after a stop.
  EXPECT_EQ(rig.link.SelectedPort(), "");
}

struct Ending {
  const char* name;
  bool fullAuto;
  bool deviceAnswers;
  bool verifyFails;
  bool terminates;
};

// Each row gets a new device and rig, so neither flash contents nor a termination request carries
// over from the row before. Only the two failures under plain AUTO expect the program to stay
// open.
TEST(CycleEndings, AutoEndsOnSuccessFullAutoAlsoAfterFailures) {
  const Ending endings[] = {
      {"AUTO success", false, true, false, true},
      {"AUTO failed write", false, true, true, false},
      {"AUTO no device", false, false, false, false},
      {"FULLAUTO failed write", true, true, true, true},
      {"FULLAUTO no device", true, false, false, true},
  };
  for (const Ending& e : endings) {
    sim::DeviceOptions device = RunningDevice(27, Family::R960, Package(Family::R960, 27, "1.10", 2));
    if (!e.deviceAnswers) device.entry = sim::EntryMode::None;
    // Ignored writes to a single page are enough to make verification fail, although the device
    // answers and takes the other pages.
    if (e.verifyFails) device.faults.ignoredWritePages = {3};
    CycleRig rig(device, {Package(Family::R960, 27, "1.12", 1)});
    // FULLAUTO is the automatic run with this flag added, so both kinds of row share the same
    // RunAutomatic call.
    rig.ctx.state.FullAuto = e.fullAuto;
    rig.RunAutomatic();
    EXPECT_EQ(rig.controls.terminationRequested, e.terminates) << e.name << "\n" << rig.Transcript();
    EXPECT_FALSE(rig.ctx.state.AutoMode) << e.name;  // cleared for the operator's next command
  }
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

TEST(CycleCompanion, AnOldModuleWithoutItsCompanionImageIsNotWritten) {
  const auto older = Package(Family::R960, 40, "1.10", 2);
  sim::DeviceOptions device = RunningDevice(40, Family::R960, older);
  device.moduleVersion = "1.06";  // below 1.09: the companion image must go first
  CycleRig rig(device, {Package(Family::R960, 40, "1.12", 1)});
  rig.RunAutomatic();
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitNotUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Program version in hardware", "File read error")) << rig.Transcript();
  // No erase step together with the old image still in flash shows that the run gave up before
  // touching the program, not halfway through replacing it.
  EXPECT_FALSE(rig.HasLine("Erasing"));
  EXPECT_TRUE(FlashHolds(rig.Device(), older, Family::R960));
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// A device that hands its replies over byte by byte, as a plain UART does:
// the update wakes the program about once per page written and once per page
// verified. The blank check's dots and the verify replies come in batches, not
// a wake-up per byte. A device whose dots come slower than the wire has each
// dot taken as it comes.
TEST(CycleWakeUps, AnUpdateWakesTheProgramAboutOncePerPageWrittenAndVerified) {
  struct DotCase {
    uint32_t dotUs;        // between two dots of the blank check
    bool wakeUpPerDot;     // each dot wakes the program
  };
  // The first case sends the dots with no added gap, so they can be collected in batches; the
  // second leaves 30 ms between dots, long enough for each to cause its own wake-up.
  for (const DotCase c : {DotCase{0, false}, DotCase{30'000, true}}) {
    const auto newer = Package(Family::R960, 27, "1.12", 1);
    const auto older = Package(Family::R960, 27, "1.10", 2);
    sim::DeviceOptions device = RunningDevice(27, Family::R960, older);
    device.timing.blankCheckDotUs = c.dotUs;
    CycleRig rig(device, {newer});
    rig.RunAutomatic();
    // The limit below means something only for a complete update, since a run that broke off early
    // would wait less often and pass it. A failure here leaves the test, so the second case is
    // then not run.
    ASSERT_EQ(rig.ctx.state.ExitCode, kExitUpdated) << rig.Transcript();
    EXPECT_TRUE(FlashHolds(rig.Device(), newer, Family::R960));

    const FamilyInfo& info = GetFamilyInfo(Family::R960);
    const uint64_t pagesWritten = rig.Device().Counters().pageWrites;
    // Pages below firstPageCompared are written but not compared, so they add nothing to the
    // verify share.
    const uint64_t pagesVerified = info.writeCount - info.firstPageCompared;
    // The slow case allows one extra wake-up for every two compared pages: 100 such pages would
    // allow 50 dots. The fast case allows none, so waking for each dot has to fit into the fixed
    // allowance.
    const uint64_t dots = c.wakeUpPerDot ? (info.writeCount - info.firstPageCompared) / 2 : 0;
    // Entry, identification, the decision's compare, erase and restart.
    constexpr uint64_t kOtherWakeUps = 160;
    // This is an upper limit only; fewer waits pass. The written pages come from the device's own
    // counter, so the limit follows what the device really wrote.
    EXPECT_LE(rig.host.Waits(), pagesWritten + pagesVerified + dots + kOtherWakeUps) << c.dotUs;
  }
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// A package that does not say which device it is for needs the operator's
// choice; an automatic run has nobody to choose, so it shows no list and
// ends as a run without a usable package, saying why.
TEST(CycleUnattended, APackageNamingNoDeviceEndsAnAutomaticRunWithoutAList) {
  for (const bool fullAuto : {false, true}) {
    SCOPED_TRACE(fullAuto ? "FULLAUTO" : "AUTO");
    const std::vector<uint8_t> anonymous = MakePackageData(Family::R960, std::nullopt, 3);
    CycleRig rig(RunningDevice(27, Family::R960, Package(Family::R960, 27, "1.10", 2)),
                 {anonymous, Package(Family::R960, 27, "1.12", 1)});
    rig.ctx.state.FullAuto = fullAuto;
    rig.RunAutomatic();
    EXPECT_FALSE(rig.op.Saw("Choose device"));
    EXPECT_EQ(rig.ctx.state.ExitCode, kExitNoPackage) << rig.Transcript();
    EXPECT_TRUE(rig.HasLine("", "package 1 names no device: an operator must choose it")) << rig.Transcript();
    EXPECT_EQ(rig.Device().Counters().pageWrites, 0u);
    EXPECT_EQ(rig.controls.terminationRequested, fullAuto);
  }
}

}  // namespace
}  // namespace isp::test
