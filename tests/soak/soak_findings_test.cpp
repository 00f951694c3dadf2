// Faults the soak found in the tool, each in its smallest form: one route
// kind, one fault. They stay disabled until the tool is mended; run them with
// --gtest_also_run_disabled_tests. Each shows what the tool does now in its
// comment; the test asks for what it should do: end in time with an exit
// code that tells the truth about the device's memory.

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
const FoundFault kFound[] = {
    // The device falls silent during verification: the tool compares the
    // pages from the start again after every silent page, without end (a
    // Stop nine minutes later still finds it verifying).
    {"SilentDuringVerification", "RawFraming", RunMode::Auto, DeviceSilentAfter(410)},
    // The port goes away for 0.3 s during verification: the tool never opens
    // it again and compares on the dead port without end.
    {"PortAwayDuringVerification", "RawFraming", RunMode::Auto, PortAwayBetween(6'900'000, 7'200'000)},
    // The device falls silent when the tool reads its version: the tool asks
    // again without end (and without a new key exchange, so a single lost
    // byte of the request does the same: KeyAndWordPanel AUTO seed 73).
    {"SilentWhenTheVersionIsRead", "RawFraming", RunMode::Auto, DeviceSilentAfter(4)},
    // The same when the port goes away for 0.4 s while the version is read.
    {"PortAwayWhenTheVersionIsRead", "XnRelay", RunMode::Auto, PortAwayBetween(1'010'000, 1'389'000)},
    // A device that finishes its update alone acknowledges a page it does
    // not keep: the tool erases, writes, restarts and waits again and again,
    // each pass the same (88 erases in nine minutes).
    {"PageNotKeptByTheSelfFinishingModule", "MessageThenAnnouncement", RunMode::Auto, PageNotKept(10)},
    {"PageNotKeptByTheMessageModule", "EntryMessageAttempts", RunMode::Auto, PageNotKept(10)},
    // The tool's line goes dead after the device has been written and has
    // finished alone: the check after its restart cannot enter, and the run
    // ends with 3, "did not enter ISP mode", over a device it has written.
    {"DeadLineAfterTheUpdateFinishedAlone", "MessageThenAnnouncement", RunMode::Auto, ToolSilentFrom(4'538'000)},
    // The same on the message module under FULLAUTO: it ends with 4, "not
    // brought up to date", over a device that holds the package.
    {"DeadLineAfterTheMessageModuleFinishedAlone", "EntryMessageAttempts", RunMode::FullAuto,
     ToolSilentFrom(7'417'000)},
    // The restart's acknowledgement is lost after the pages were verified:
    // the run ends with 4 although the memory holds the package.
    {"RestartAcknowledgementLost", "RawFraming", RunMode::Auto, AckLost(232)},
    // The word a self-finishing module says when it is done is lost: the run
    // ends with 4 although the device holds the package; the tool could go
    // on to the check it makes after that word.
    {"FinishWordLost", "MessageThenAnnouncement", RunMode::Auto, DeviceSilentBetween(6'000'000, 7'000'000)},
};

void PrintTo(const FoundFault& found, std::ostream* out) {
  *out << found.name << " (" << found.route << " " << ModeName(found.mode) << ")";
}

class FoundFaults : public ::testing::TestWithParam<FoundFault> {};

TEST_P(FoundFaults, DISABLED_EndInTimeWithTheTruth) {
  const FoundFault& found = GetParam();
  FaultPlan plan;
  plan.seed = 1;
  plan.faults = {found.fault};
  const RunResult result = RunWithPlan(*FindRoute(found.route), found.mode, plan);
  EXPECT_EQ(result.ending, Ending::Ended) << result.plan << "\n" << result.report;
  EXPECT_EQ(result.verdict, Verdict::Truthful) << result.plan << "\n" << result.report;
  EXPECT_LT(result.virtualUs, kLateStopMs * 1000) << result.report;
}

INSTANTIATE_TEST_SUITE_P(Soak, FoundFaults, ::testing::ValuesIn(kFound),
                         [](const ::testing::TestParamInfo<FoundFault>& info) { return info.param.name; });

}  // namespace
}  // namespace isp::test::soak
