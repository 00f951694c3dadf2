// SPDX-License-Identifier: GPL-2.0-or-later
// The soak's own parts: the oracle, the drawing of fault plans, and that a
// planned fault reaches the line or the device it names.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "soak/soak_run.h"
#include "state/cycle_state.h"

namespace isp::test::soak {
namespace {

struct OracleCase {
  int exitClass;
  bool holds;
  bool unchanged;
  Verdict verdict;
};

TEST(SoakOracle, JudgesTheExitCodeByTheMemory) {
  const OracleCase cases[] = {
      {kExitUpdated, true, false, Verdict::Truthful},
      {kExitSame, true, false, Verdict::Truthful},
      {kExitUpdated, false, false, Verdict::FalseSuccess},
      {kExitUpdated, false, true, Verdict::FalseSuccess},
      {kExitSame, false, true, Verdict::FalseSuccess},
      {kExitNotUpdated, false, false, Verdict::Truthful},
      {kExitNotUpdated, false, true, Verdict::Truthful},
      {kExitNotUpdated, true, false, Verdict::Unconfirmed},
      {kExitNoIsp, false, true, Verdict::Truthful},
      {kExitNoIsp, false, false, Verdict::FalseNoIsp},
      {kExitNoIsp, true, false, Verdict::FalseNoIsp},
      {kExitNoResult, true, false, Verdict::FalseFailure},
  };
  for (const OracleCase& c : cases) {
    EXPECT_EQ(Judge(c.exitClass, c.holds, c.unchanged), c.verdict)
        << "exit " << c.exitClass << " holds " << c.holds << " unchanged " << c.unchanged;
  }
}

constexpr CleanRun kClean{7'000'000, 460, 232, 20, 204};

TEST(SoakPlan, TheSameSeedDrawsTheSamePlan) {
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    EXPECT_EQ(Describe(DrawPlan(seed, kClean)), Describe(DrawPlan(seed, kClean))) << seed;
  }
  EXPECT_NE(Describe(DrawPlan(1, kClean)), Describe(DrawPlan(2, kClean)));
}

// Over many seeds every fault is drawn on every side it can be on, and
// every fault lies within the clean run: its time, its commands, its pages.
TEST(SoakPlan, DrawsEveryFaultOnEverySideWithinTheRun) {
  std::set<std::pair<FaultKind, FaultSide>> seen;
  for (uint64_t seed = 1; seed <= 2000; ++seed) {
    const FaultPlan plan = DrawPlan(seed, kClean);
    ASSERT_GE(plan.faults.size(), 1u);
    ASSERT_LE(plan.faults.size(), 3u);
    for (const PlannedFault& f : plan.faults) {
      seen.insert({f.kind, f.side});
      EXPECT_LT(f.fromUs, kClean.durationUs);
      EXPECT_LE(f.after, kClean.answeredCommands);
      if (f.kind == FaultKind::SilenceForAWhile) {
        EXPECT_GT(f.untilUs, f.fromUs);
      }
      if (f.kind == FaultKind::PageNotKept || (f.kind == FaultKind::Unplug && f.side == FaultSide::Device)) {
        for (uint32_t page : f.numbers) {
          EXPECT_GE(page, kClean.firstPage);
          EXPECT_LT(page, kClean.firstPage + kClean.pageCount);
        }
      }
      if (f.kind == FaultKind::LostAcks) {
        for (uint32_t ack : f.numbers) {
          EXPECT_GE(ack, 1u);
          EXPECT_LE(ack, kClean.acks);
        }
      }
      if (f.kind == FaultKind::DroppedBytes || f.kind == FaultKind::CorruptedBytes) {
        EXPECT_GT(f.share, 0);
        EXPECT_LT(f.share, 0.05);
      }
    }
  }
  for (const FaultKind kind : {FaultKind::DroppedBytes, FaultKind::CorruptedBytes, FaultKind::LostAcks,
                               FaultKind::PageNotKept, FaultKind::SilenceForAWhile, FaultKind::SilenceForEver,
                               FaultKind::Unplug}) {
    EXPECT_TRUE(seen.count({kind, FaultSide::Device})) << static_cast<int>(kind);
    const bool deviceOnly = kind == FaultKind::LostAcks || kind == FaultKind::PageNotKept;
    EXPECT_EQ(seen.count({kind, FaultSide::Tool}) != 0, !deviceOnly) << static_cast<int>(kind);
  }
}

FaultPlan OneFault(PlannedFault fault) {
  FaultPlan plan;
  plan.seed = 7;
  plan.faults = {std::move(fault)};
  return plan;
}

// A planned fault takes effect in a whole run: the outcome it must lead to.
struct EffectCase {
  const char* name;
  const char* route;
  RunMode mode;
  PlannedFault fault;
  int exitClass;
  Ending ending;
  bool memoryUnchanged;
};

PlannedFault Fault(FaultKind kind, FaultSide side, uint64_t fromUs = 0, uint64_t untilUs = 0,
                   std::vector<uint32_t> numbers = {}) {
  PlannedFault f;
  f.kind = kind;
  f.side = side;
  f.fromUs = fromUs;
  f.untilUs = untilUs;
  f.numbers = std::move(numbers);
  return f;
}

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.name; }

class SoakFaultEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(SoakFaultEffect, LeadsToItsOutcome) {
  const EffectCase& c = GetParam();
  const RunResult result = RunWithPlan(*FindRoute(c.route), c.mode, OneFault(c.fault));
  EXPECT_EQ(result.exitCode, c.exitClass) << result.report;
  EXPECT_EQ(result.ending, c.ending) << result.report;
  EXPECT_EQ(result.memoryUnchanged, c.memoryUnchanged) << result.report;
  EXPECT_FALSE(result.memoryHolds) << result.report;
  EXPECT_EQ(result.verdict, Verdict::Truthful) << result.report;
}

const EffectCase kEffects[] = {
    // Nothing the tool sends arrives: the module is never entered.
    {"ToolSilentFromTheStart", "RawFraming", RunMode::Auto,
     Fault(FaultKind::SilenceForEver, FaultSide::Tool), kExitNoIsp, Ending::Ended, true},
    // The same on a route that waits for the technician: Stop ends the wait.
    {"ToolSilentOnAWaitingRoute", "HexLines", RunMode::FullAuto,
     Fault(FaultKind::SilenceForEver, FaultSide::Tool), kExitNoIsp, Ending::WaitingForOperator, true},
    // The port goes away for good half way through the writes.
    {"PortAwayForGood", "RawFraming", RunMode::Auto,
     Fault(FaultKind::Unplug, FaultSide::Tool, 4'000'000), kExitNotUpdated, Ending::Ended, false},
    // The device unplugs itself at the write of page 50.
    {"DeviceUnplugsAtAPage", "RawFraming", RunMode::Auto,
     Fault(FaultKind::Unplug, FaultSide::Device, 0, 0, {50}), kExitNotUpdated, Ending::Ended, false},
    // A page acknowledged and not kept fails the verification every time.
    {"PageNotKept", "RawFraming", RunMode::Auto,
     Fault(FaultKind::PageNotKept, FaultSide::Device, 0, 0, {30}), kExitNotUpdated, Ending::Ended, false},
};

INSTANTIATE_TEST_SUITE_P(Plans, SoakFaultEffect, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<EffectCase>& info) { return info.param.name; });

}  // namespace
}  // namespace isp::test::soak
