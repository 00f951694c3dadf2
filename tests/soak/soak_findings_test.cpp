// SPDX-License-Identifier: GPL-2.0-or-later
// Faults the soak found in the tool, each in its smallest form: one route
// kind, one fault. Each row says what the tool did before it was mended and
// the line the run must now end on: in time, with "not brought up to date"
// and nothing claimed that the tool did not see.

#include <gtest/gtest.h>

#include "soak/soak_run.h"
#include "state/cycle_state.h"

namespace isp::test::soak {
namespace {

struct FoundFault {
  const char* name;
  const char* route;
  RunMode mode;
  PlannedFault fault;
  const char* lastLine;  // what the run's last status line holds
};

PlannedFault DeviceSilentAfter(uint32_t commands) {
  PlannedFault f;
  f.kind = FaultKind::SilenceForEver;
  f.side = FaultSide::Device;
  f.after = commands;
  return f;
}

PlannedFault PageNotKept(uint32_t page) {
  PlannedFault f;
  f.kind = FaultKind::PageNotKept;
  f.numbers = {page};
  return f;
}

PlannedFault ToolSilentFrom(uint64_t fromUs) {
  PlannedFault f;
  f.kind = FaultKind::SilenceForEver;
  f.side = FaultSide::Tool;
  f.fromUs = fromUs;
  return f;
}

PlannedFault PortAwayBetween(uint64_t fromUs, uint64_t untilUs) {
  PlannedFault f;
  f.kind = FaultKind::Unplug;
  f.side = FaultSide::Tool;
  f.fromUs = fromUs;
  f.untilUs = untilUs;
  return f;
}

PlannedFault AckLost(uint32_t number) {
  PlannedFault f;
  f.kind = FaultKind::LostAcks;
  f.numbers = {number};
  return f;
}

PlannedFault DeviceSilentBetween(uint64_t fromUs, uint64_t untilUs) {
  PlannedFault f;
  f.kind = FaultKind::SilenceForAWhile;
  f.side = FaultSide::Device;
  f.fromUs = fromUs;
  f.untilUs = untilUs;
  return f;
}

// The raw-framing module answers 460 commands and 232 acknowledgements in a
// whole update (the last one the restart's); the module that finishes its
// update alone says its word about 6.5 s into the run.
constexpr const char* kStoppedAnswering = "device stopped answering";
constexpr const char* kNotKept = "device does not keep its program";

const FoundFault kFound[] = {
    // The device falls silent during verification: the tool compared the
    // pages from the start again after every silent page, without end.
    {"SilentDuringVerification", "RawFraming", RunMode::Auto, DeviceSilentAfter(410), kStoppedAnswering},
    // The port goes away for 0.3 s during verification: the tool never opens
    // it again, and compared on the dead port without end.
    {"PortAwayDuringVerification", "RawFraming", RunMode::Auto, PortAwayBetween(6'900'000, 7'200'000),
     kStoppedAnswering},
    // The device falls silent when the tool reads its version: the tool asked
    // again without end (a single lost byte of the request did the same:
    // KeyAndWordPanel AUTO seed 73).
    {"SilentWhenTheVersionIsRead", "RawFraming", RunMode::Auto, DeviceSilentAfter(4), kStoppedAnswering},
    // The same when the port goes away for 0.4 s while the version is read.
    {"PortAwayWhenTheVersionIsRead", "XnRelay", RunMode::Auto, PortAwayBetween(1'010'000, 1'389'000),
     kStoppedAnswering},
    // A device that finishes its update alone acknowledges a page it does
    // not keep: the tool erased, wrote, restarted and waited again and again
    // (88 erases in nine minutes).
    {"PageNotKeptByTheSelfFinishingModule", "MessageThenAnnouncement", RunMode::Auto, PageNotKept(10), kNotKept},
    {"PageNotKeptByTheMessageModule", "EntryMessageAttempts", RunMode::Auto, PageNotKept(10), kNotKept},
    // The tool's line goes dead after the device was written and finished
    // alone: the check after its restart cannot enter, and the run ended
    // with 3, "did not enter ISP mode", over a device it had written.
    {"DeadLineAfterTheUpdateFinishedAlone", "MessageThenAnnouncement", RunMode::Auto, ToolSilentFrom(4'538'000),
     "?"},
    // The same on the message module under FULLAUTO.
    {"DeadLineAfterTheMessageModuleFinishedAlone", "EntryMessageAttempts", RunMode::FullAuto,
     ToolSilentFrom(7'417'000), "?"},
    // The restart's acknowledgement is lost after the pages were verified:
    // the tool cannot know the device restarted, and says "not updated".
    {"RestartAcknowledgementLost", "RawFraming", RunMode::Auto, AckLost(232), "Restarting"},
    // The word a self-finishing module says when it is done is lost.
    {"FinishWordLost", "MessageThenAnnouncement", RunMode::Auto, DeviceSilentBetween(6'000'000, 7'000'000), "?"},
};

void PrintTo(const FoundFault& found, std::ostream* out) {
  *out << found.name << " (" << found.route << " " << ModeName(found.mode) << ")";
}

class FoundFaults : public ::testing::TestWithParam<FoundFault> {};

TEST_P(FoundFaults, EndInTimeNotUpdated) {
  const FoundFault& found = GetParam();
  FaultPlan plan;
  plan.seed = 1;
  plan.faults = {found.fault};
  const RunResult result = RunWithPlan(*FindRoute(found.route), found.mode, plan);
  EXPECT_EQ(result.ending, Ending::Ended) << result.plan << "\n" << result.report;
  EXPECT_FALSE(result.IsFinding()) << result.verdict << "\n" << result.plan << "\n" << result.report;
  EXPECT_LT(result.virtualUs, kLateStopMs * 1000) << result.report;
  EXPECT_EQ(result.exitCode, kExitNotUpdated) << result.report;
  EXPECT_NE(result.lastLine.find(found.lastLine), std::string::npos) << result.lastLine;
}

INSTANTIATE_TEST_SUITE_P(Soak, FoundFaults, ::testing::ValuesIn(kFound),
                         [](const ::testing::TestParamInfo<FoundFault>& info) { return info.param.name; });

}  // namespace
}  // namespace isp::test::soak
