// SPDX-License-Identifier: GPL-2.0-or-later
// Whole Program commands against a bus of expanders in virtual time: the
// search, the update of each checked expander one address after the other,
// and the summary with the exit code of the whole bus.

#include <gtest/gtest.h>

#include "common/status_grid.h"
#include "support/bus_rig.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

// Drives the update program against simulated expanders on one bus, and checks what each
// expander's flash holds, the lines reported and the exit code of the run. A test describes its
// expanders, and BusCycle puts them on a bus and hands that bus to a rig together with one package
// per expander type. The run is then either automatic or interactive; an interactive one needs its
// port selected and its operator answers queued before it starts. Afterwards Holds compares an
// expander's flash with the package for a given type.
constexpr uint16_t kFirstBusType = 193;
constexpr uint16_t kLastBusType = 207;

// A set that carries every expander type's firmware at `version`.
std::vector<std::vector<uint8_t>> BusPackageSet(const std::string& version) {
  // Packages are added in rising type order without gaps, 15 in all for 193 to 207, because
  // PackageOf finds them by position.
  std::vector<std::vector<uint8_t>> set;
  for (uint16_t type = kFirstBusType; type <= kLastBusType; ++type) {
    set.push_back(MakePackageData(kExpanderFamily, Kind3(type, version, "2018-09-01"), type));
  }
  return set;
}

// The type must lie between kFirstBusType and kLastBusType, as the index is not checked: type 195
// gives 195 - 193 = 2, the third package. The result refers into the set, so the set must outlive
// it.
const std::vector<uint8_t>& PackageOf(const std::vector<std::vector<uint8_t>>& set, uint16_t type) {
  return set[type - kFirstBusType];
}

struct BusCycle {
  explicit BusCycle(std::vector<sim::BusExpanderOptions> expanders, const std::string& version = "1.05")
      : set(BusPackageSet(version)),
        bus(new sim::ExpanderBus(sim::BusOptions{std::move(expanders), 1000, 1})),
        rig(std::unique_ptr<sim::LineDevice>(bus), set) {}

  bool Holds(uint16_t address, uint16_t type) const {
    // An address without an expander gives false, the same answer as an expander with other
    // firmware.
    const sim::BusExpander* e = bus->At(address);
    return e != nullptr && FlashHolds(e->Device(), PackageOf(set, type), kExpanderFamily);
  }

  // Members are initialised in declaration order: the set and the bus must stay above the rig,
  // whose initialiser uses both.
  std::vector<std::vector<uint8_t>> set;
  sim::ExpanderBus* bus;  // owned by the rig
  CycleRig rig;
};

TEST(CycleBus, UpdatesTheOlderLeavesTheSameAndTheNewerAndSumsUp) {
  // Against packages at 1.05, the first expander is older, the second matches in version and date,
  // and the third is newer.
  BusCycle c({Expander(0x001, 195, "1.01", 11, "2018-01-01"), Expander(0x002, 196, "1.05", 196, "2018-09-01"),
              Expander(0x003, 197, "1.09", 13, "2019-01-01")});
  c.rig.RunAutomatic();

  // One updated expander is enough for this exit code, although the other two were left alone.
  EXPECT_EQ(c.rig.ctx.state.ExitCode, kExitUpdated) << c.rig.Transcript();
  EXPECT_TRUE(c.Holds(0x001, 195)) << c.rig.Transcript();
  EXPECT_FALSE(c.Holds(0x003, 197));  // newer than the package: not chosen
  EXPECT_EQ(c.rig.ctx.state.ExpanderTable[0x001].updateResult, static_cast<uint32_t>(kExitUpdated));
  EXPECT_EQ(c.rig.ctx.state.ExpanderTable[0x002].updateResult, static_cast<uint32_t>(kExitSame));
  EXPECT_TRUE(c.rig.HasLine("0x0001: Expander 195 (STM32F100)", "updated")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0002: Expander 196 (STM32F100)", "the same")) << c.rig.Transcript();
  EXPECT_FALSE(c.rig.HasLine("0x0003: Expander 197 (STM32F100)", "the same"));
  EXPECT_TRUE(c.rig.controls.terminationRequested);
}

TEST(CycleBus, AnExpanderLostMidUpdateIsAnErrorAndTheOthersGoOn) {
  sim::BusExpanderOptions lost = Expander(0x002, 196, "1.01", 12, "2018-01-01");
  // The fault sits on the middle address, so the update of 0x003 shows that the run carries on
  // past a lost expander.
  lost.device.faults.silentAfterPage = 20;
  BusCycle c({Expander(0x001, 195, "1.01", 11, "2018-01-01"), lost,
              Expander(0x003, 197, "1.01", 13, "2018-01-01")});
  c.rig.RunAutomatic();

  // A single failure decides the code for the whole bus, even with two expanders updated.
  EXPECT_EQ(c.rig.ctx.state.ExitCode, kExitNotUpdated) << c.rig.Transcript();
  EXPECT_TRUE(c.Holds(0x001, 195));
  EXPECT_FALSE(c.Holds(0x002, 196));
  EXPECT_TRUE(c.Holds(0x003, 197)) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0002: Expander 196 (STM32F100)", "error, not updated")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0003: Expander 197 (STM32F100)", "updated")) << c.rig.Transcript();
}

TEST(CycleBus, TheOperatorSeesTheErrorsFirstThenTheRest) {
  BusCycle c({Expander(0x001, 195, "1.05", 195, "2018-09-01"), Expander(0x002, 196, "1.01", 12, "2018-01-01")});
  c.rig.link.SelectPort("COM1");
  // Returning true with the lines untouched accepts the selection as the program offered it.
  c.rig.op.ExpectExpanders([](std::vector<ExpanderChoiceLine>&) { return true; });
  c.rig.op.Expect("Continue ?", Answer::No, 3);  // the update of 0x002 declined
  // The failed 0x0002 is announced before 0x0001, so errors take precedence over address order.
  c.rig.op.ExpectMessage("0x0002: Expander 196 (STM32F100) - error, not updated", MessageIcon::Error);
  c.rig.op.ExpectMessage("0x0001: Expander 195 (STM32F100) - the same", MessageIcon::Information);
  c.rig.RunInteractive();
  EXPECT_EQ(c.rig.ctx.state.ExitCode, kExitNotUpdated) << c.rig.Transcript();
  EXPECT_FALSE(c.Holds(0x002, 196));
}

TEST(CycleBus, DecliningTheRetryAfterALostExpanderEndsTheRun) {
  sim::BusExpanderOptions lost = Expander(0x002, 196, "1.01", 12, "2018-01-01");
  lost.device.faults.silentAfterPage = 20;
  // The lost expander has the lower address, so 0x003 is still waiting its turn when the retry is
  // declined.
  BusCycle c({lost, Expander(0x003, 197, "1.01", 13, "2018-01-01")});
  c.rig.link.SelectPort("COM1");
  c.rig.op.ExpectExpanders([](std::vector<ExpanderChoiceLine>&) { return true; });
  c.rig.op.Expect("Continue ?", Answer::Yes, 3);
  c.rig.op.Expect("Error - try again", Answer::No);
  c.rig.RunInteractive();
  // The operator's No is a stop: nothing more is updated and no summary comes.
  EXPECT_FALSE(c.Holds(0x003, 197));
  EXPECT_FALSE(c.rig.op.Saw("0x0003"));
  EXPECT_EQ(c.rig.ResultClass(), kExitNotUpdated) << c.rig.Transcript();
}

// The expander's line stands as a heading over its steps: from the panel's
// first column, in bold, not at the end of an empty line like a result.
TEST(CycleBus, EachExpanderLineIsAHeadingFromTheFirstColumn) {
  BusCycle c({Expander(0x001, 195, "1.01", 11, "2018-01-01")});
  constexpr int kCell = 8;
  StatusGrid panel(PanelGeometry{kDefaultPanelWidth, kMaxPanelRows * kCell, kCell, kCell});
  c.rig.status.panel = &panel;
  c.rig.RunAutomatic();
  ASSERT_EQ(c.rig.ctx.state.ExitCode, kExitUpdated) << c.rig.Transcript();

  const std::string heading = "0x0001: Expander 195 (STM32F100)";
  const std::vector<std::string> lines = panel.Lines();
  int headings = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (lines[i].find(heading) == std::string::npos) continue;
    // The summary line names the expander too, as its step text.
    if (panel.CellAttribute(row, 1) != kAttrBold) continue;
    ++headings;
    EXPECT_EQ(lines[i].substr(0, heading.size()), heading);
    EXPECT_EQ(panel.CellAttribute(row, panel.Columns()), kAttrBold);
  }
  EXPECT_GE(headings, 1) << c.rig.Transcript();
}

// The tool as started with a set that lacks the firmware of type 198.
void WithoutPackageOf198(BusCycle& c) {
  std::vector<std::vector<uint8_t>> containers;
  for (uint16_t type = kFirstBusType; type <= kLastBusType; ++type) {
    if (type != 198) containers.push_back(Seal(PackageOf(c.set, type)));
  }
  WriteExecutable(c.rig.exePath, containers);
  c.rig.ctx.packageSet = PackageSet{};
  c.rig.op.ExpectMessage("Incomplete set of firmwares.");
  OpenFirstPackage(c.rig.ctx);
}

// An expander whose type the set carries no package for ends the run. An
// automatic run still sums up for its script, and says of the addresses
// after it only what is true: they were never tried.
TEST(CycleBus, AnExpanderWithoutAPackageEndsTheRunAndTheRestIsNotTried) {
  BusCycle c({Expander(0x001, 195, "1.01", 11, "2018-01-01"), Expander(0x002, 198, "1.01", 12, "2018-01-01"),
              Expander(0x003, 197, "1.01", 13, "2018-01-01")});
  WithoutPackageOf198(c);

  c.rig.RunAutomatic();
  EXPECT_EQ(c.rig.ResultClass(), kExitNotUpdated) << c.rig.Transcript();
  EXPECT_TRUE(c.Holds(0x001, 195)) << c.rig.Transcript();
  EXPECT_EQ(c.bus->At(0x003)->Device().Counters().pageWrites, 0u);
  EXPECT_TRUE(c.rig.HasLine("", "no package for Expander 198 (STM32F100)")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0001: Expander 195 (STM32F100)", "updated")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0002: Expander 198 (STM32F100)", "error, not updated")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("0x0003: Expander 197 (STM32F100)", "not tried")) << c.rig.Transcript();
  EXPECT_FALSE(c.rig.HasLine("0x0003: Expander 197 (STM32F100)", "error, not updated")) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.controls.terminationRequested);
}

// In the window the run ends at once, as an operator's stop does: no summary.
TEST(CycleBus, AnAttendedRunEndsAtOnceWithoutASummary) {
  BusCycle c({Expander(0x002, 198, "1.01", 12, "2018-01-01"), Expander(0x003, 197, "1.01", 13, "2018-01-01")});
  WithoutPackageOf198(c);

  c.rig.link.SelectPort("COM1");
  c.rig.op.ExpectExpanders([](std::vector<ExpanderChoiceLine>&) { return true; });
  c.rig.RunInteractive();
  EXPECT_TRUE(c.rig.HasLine("", "no package for Expander 198 (STM32F100)")) << c.rig.Transcript();
  EXPECT_FALSE(c.rig.op.Saw("0x0003"));
  EXPECT_EQ(c.bus->At(0x003)->Device().Counters().pageWrites, 0u);
}

TEST(CycleBus, AnEmptyBusEndsAsAStopWithoutTryingOtherPackages) {
  BusCycle c({});
  c.rig.RunAutomatic();
  EXPECT_EQ(c.rig.ResultClass(), kExitNoIsp) << c.rig.Transcript();
  EXPECT_TRUE(c.rig.HasLine("No expander was found.")) << c.rig.Transcript();
  // The set holds 15 packages, so an index still at 1 shows that the run did not move on to the
  // others.
  EXPECT_EQ(c.rig.ctx.state.PackageIndex, 1);
}

}  // namespace
}  // namespace isp::test
