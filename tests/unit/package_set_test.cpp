// SPDX-License-Identifier: GPL-2.0-or-later
// Building the package set at start-up: lines, slots, flags, group checks and
// the messages that end the program.

#include <gtest/gtest.h>

#include "packages/package_set.h"
#include "support/loader_harness.h"

namespace isp::test {
namespace {

// Runs the start-up scan over executables with various mixes of device types and checks what it
// leaves in the package set. ReadAll goes through the containers in file order, fills the package
// and caption lists, assigns slots and flags to types that belong together, and warns if such a
// group is incomplete. Conflicts in the set end the program, while an unreadable package only ends
// the scan. Messages are queued on the operator double before ReadAll. Later loads build on the
// scan's slots and on a caption it may have frozen.
class PackageSetScan : public ::testing::Test {
 protected:
  // One container per device type, each a small P448 package with a kind-3 block.
  std::string Exe(const std::vector<uint16_t>& types, Family family = Family::P448) {
    std::vector<std::vector<uint8_t>> containers;
    uint32_t seed = 1;
    for (uint16_t type : types) {
      // The version tells the packages apart by their place: the first gets 1.01, the second 1.02,
      // and the tenth 1.00, since only the last digit of the seed is used.
      containers.push_back(Seal(MakePackageData(family, Kind3(type, "1.0" + std::to_string(seed % 10)), seed)));
      ++seed;
    }
    std::string path = dir.File("isp");
    WriteExecutable(path, containers);
    return path;
  }
  TempDir dir;
};

TEST_F(PackageSetScan, OnePlainPackage) {
  LoaderHarness h(Exe({53}));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  ASSERT_EQ(h.ctx.packageSet.PackageList.size(), 1u);
  EXPECT_EQ(h.ctx.packageSet.PackageList[0], " 1: Panel 53 v1.01 2026-10-01 TEST");
  EXPECT_FALSE(h.ctx.packageSet.SeveralPrograms);
  // A type outside the groups takes no slot; it is known by its line in the list alone.
  EXPECT_TRUE(h.ctx.packageSet.slots.empty());
  EXPECT_TRUE(h.ctx.packageSet.SetLoaded);
  EXPECT_EQ(h.ctx.packageSet.CaptionList, std::vector<std::string>{"Panel 53 v1.01 2026-10-01 TEST"});
}

TEST_F(PackageSetScan, UnrelatedProgramsCanBeChosen) {
  LoaderHarness h(Exe({56, 53}));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  const auto& set = h.ctx.packageSet;
  ASSERT_EQ(set.PackageList.size(), 2u);
  EXPECT_EQ(set.PackageList[0], " 1: Keypad 56 v1.01 2026-10-01 TEST (W78E365)");
  EXPECT_EQ(set.PackageList[1], " 2: Panel 53 v1.02 2026-10-01 TEST");
  EXPECT_TRUE(set.SeveralPrograms);
  // The caption list is sorted, suffix included.
  EXPECT_EQ(set.CaptionList, (std::vector<std::string>{"Keypad 56 v1.01 2026-10-01 TEST (W78E365)",
                                                       "Panel 53 v1.02 2026-10-01 TEST"}));
}

TEST_F(PackageSetScan, IncompleteQuadrellSetKeepsTheLastMember) {
  LoaderHarness h(Exe({146, 152}));
  h.op.ExpectMessage("Incomplete set of firmwares.", MessageIcon::Warning);
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  const auto& set = h.ctx.packageSet;
  // Both packages keep their slots, but only the flag of the one scanned last survives, and that
  // type becomes the current device.
  EXPECT_FALSE(set.HasFlag(146));
  EXPECT_TRUE(set.HasFlag(152));
  EXPECT_EQ(h.ctx.state.DeviceType, 152);
  EXPECT_EQ(set.slots.size(), 2u);
  // Members of one group count as one program, so there is nothing to choose between.
  EXPECT_FALSE(set.SeveralPrograms);
}

TEST_F(PackageSetScan, CompletePairNeedsNoWarning) {
  LoaderHarness h(Exe({131, 154}));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  EXPECT_FALSE(h.ctx.packageSet.SeveralPrograms);
  EXPECT_EQ(h.ctx.packageSet.DefaultCompanionType(), 154);
  EXPECT_TRUE(h.ctx.loader.CaptionFrozen);

  // After the scan, a load without a type takes the default companion's slot.
  h.OpenIndex(1);
  // Package 1 holds type 131, yet 154 is loaded, because the default companion decides. The
  // caption still shows v1.01, the version of the first package, as it was frozen before 154 with
  // its v1.02 came up.
  EXPECT_EQ(h.ctx.state.DeviceType, 154);
  EXPECT_EQ(h.controls.caption_, "TORVA Plus firmware\r\n v1.01 2026-10-01 TEST");
}

TEST_F(PackageSetScan, GroupWarnings) {
  struct Case {
    std::vector<uint16_t> types;
    bool warned;
  };
  std::vector<uint16_t> busWithoutConverter;
  std::vector<uint16_t> allBus;
  for (uint16_t t = 193; t <= 207; ++t) {
    allBus.push_back(t);
    // Type 199 is the converter; the other fourteen bus types without it make an incomplete set.
    if (t != 199) busWithoutConverter.push_back(t);
  }
  // A member such as 157 or 100 warns when alone and is satisfied by its partner, in whichever
  // order they come. The bus modules need their converter, but the converter by itself is
  // complete, and types without a group, like 53 and 2, have nothing to miss.
  const Case cases[] = {
      {{157}, true},
      {{157, 158}, false},
      {{100}, true},
      {{105, 100}, false},
      {{146, 152, 147, 148, 153}, false},
      {busWithoutConverter, true},
      {allBus, false},
      {{199}, false},
      {{53, 2}, false},
  };
  for (const Case& c : cases) {
    TempDir caseDir;
    std::vector<std::vector<uint8_t>> containers;
    uint32_t seed = 1;
    for (uint16_t type : c.types) containers.push_back(Seal(MakePackageData(Family::B64, Kind3(type), seed++)));
    WriteExecutable(caseDir.File("isp"), containers);
    LoaderHarness h(caseDir.File("isp"));
    if (c.warned) h.op.ExpectMessage("Incomplete set of firmwares.", MessageIcon::Warning);
    EXPECT_EQ(h.ReadAll(), LoadOutcome::Done);
    h.op.VerifyAllConsumed();
    // The log is counted as well, so that a warning in a case that expects none is noticed.
    EXPECT_EQ(h.op.Log().size(), c.warned ? 1u : 0u) << "first type " << c.types.front();
  }
}

TEST_F(PackageSetScan, BusModulesShowTheExpanderCaption) {
  std::vector<uint16_t> allBus;
  for (uint16_t t = 193; t <= 207; ++t) allBus.push_back(t);
  LoaderHarness h(Exe(allBus, Family::B64));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  EXPECT_EQ(h.controls.caption_, "OMNIVAL expanders (RS-485)");
  EXPECT_TRUE(h.controls.infoVisible);
  EXPECT_EQ(h.ctx.packageSet.PackageList.size(), 15u);
  // Although they form a group, the bus modules take no slots; all fifteen appear in the list
  // only.
  EXPECT_TRUE(h.ctx.packageSet.slots.empty());
}

TEST_F(PackageSetScan, ProblemsThatEndTheProgram) {
  struct Case {
    std::vector<uint16_t> types;
    Family family;
    std::string_view message;
  };
  // Space depends on the family as well as on the number of packages: a sixth B64 package is too
  // many, but a single P16256 package is already too large. Duplicates are caught for types that
  // take slots (131) and for bus modules, which take none (195).
  const Case cases[] = {
      {{146, 152, 147, 148, 153, 131}, Family::B64, "No space to load firmwares."},
      {{131}, Family::P16256, "No space to load firmwares."},
      {{53, 131, 131}, Family::B64, "Doubly defined firmware."},
      {{195, 195}, Family::B64, "Doubly defined firmware."},
  };
  for (const Case& c : cases) {
    TempDir caseDir;
    std::vector<std::vector<uint8_t>> containers;
    uint32_t seed = 1;
    for (uint16_t type : c.types) containers.push_back(Seal(MakePackageData(c.family, Kind3(type), seed++)));
    WriteExecutable(caseDir.File("isp"), containers);
    LoaderHarness h(caseDir.File("isp"));
    h.op.ExpectMessage(c.message, MessageIcon::Error);
    EXPECT_EQ(h.ReadAll(), LoadOutcome::EndProgram) << c.message;
  }
}

TEST_F(PackageSetScan, UnreadablePackageEndsTheScan) {
  std::vector<uint8_t> broken = Seal(MakePackageData(Family::P448, Kind3(2), 2));
  broken.back() ^= 0x01;  // the check
  // The third package is intact, so its absence from the list shows that the scan stops at the
  // broken one instead of skipping it.
  WriteRawExecutable(dir.File("isp"), {Seal(MakePackageData(Family::P448, Kind3(53), 1)), broken,
                                    Seal(MakePackageData(Family::P448, Kind3(54), 3))});
  LoaderHarness h(dir.File("isp"));
  // The scan still counts as done: what was read before the damage stays usable.
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  EXPECT_EQ(h.ctx.packageSet.PackageList.size(), 1u);
  EXPECT_EQ(h.controls.caption_, "File read error");
  // Which package ended the scan, and why, for the person reading the listing.
  ASSERT_TRUE(h.ctx.packageSet.scanFailure.has_value());
  // The index counts from 1, as the lines of the list do.
  EXPECT_EQ(h.ctx.packageSet.scanFailure->index, 2u);
  EXPECT_NE(h.ctx.packageSet.scanFailure->reason.find("check does not match"), std::string::npos);
}

// The frozen caption of a panel family survives later loads.
TEST_F(PackageSetScan, FrozenCaptionOutlivesLaterLoads) {
  WriteExecutable(dir.File("isp"), {Seal(MakePackageData(Family::B64, Kind3(148), 1)),
                                    Seal(MakePackageData(Family::B64, Kind3(53), 2))});
  LoaderHarness h(dir.File("isp"));
  // Loading type 148 freezes the caption even without a scan before it.
  h.OpenIndex(1);
  EXPECT_EQ(h.controls.caption_, "QUADRELL\r\n v1.23 2026-10-01 TEST");
  EXPECT_TRUE(h.ctx.loader.CaptionFrozen);
  h.OpenIndex(2);
  EXPECT_EQ(h.ctx.state.DeviceType, 53);
  EXPECT_EQ(h.controls.caption_, "QUADRELL\r\n v1.23 2026-10-01 TEST");
}

TEST_F(PackageSetScan, MissingCompanionSlotIsAReadError) {
  LoaderHarness h(Exe({131, 154}));
  ASSERT_EQ(h.ReadAll(), LoadOutcome::Done);
  // The scan froze the caption for this pair. The flag is cleared so that the error text can
  // appear in it.
  h.ctx.loader.CaptionFrozen = false;
  // An existing package with a companion type that has no slot is an error; the same request with
  // an index beyond the list is silent. Both end with PackageIndex 0.
  h.ctx.state.PackageIndex = 1;
  h.Open({}, 0, 157);
  EXPECT_EQ(h.controls.caption_, "File read error");
  EXPECT_EQ(h.ctx.state.PackageIndex, 0);

  h.ctx.state.PackageIndex = 9;  // no such package either: silent
  h.controls.caption_ = "kept";
  h.Open({}, 0, 157);
  EXPECT_EQ(h.controls.caption_, "kept");
  EXPECT_EQ(h.ctx.state.PackageIndex, 0);
}

}  // namespace
}  // namespace isp::test
