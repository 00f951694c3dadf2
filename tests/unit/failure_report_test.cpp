// SPDX-License-Identifier: GPL-2.0-or-later
// The sentence a failed automatic run leaves on standard error before its
// exit code, for each result class, and the run's events it is built from.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/failure_report.h"
#include "host/status_sink.h"
#include "state/cycle_state.h"

namespace isp {
namespace {

RunEnd EndOf(int32_t exitCode, const char* port) {
  RunEnd end;
  end.exitCode = exitCode;
  end.port = port;
  return end;
}

struct SentenceCase {
  const char* name;
  int32_t exitCode;
  FailureCause cause;
  const char* sentence;
};

std::ostream& operator<<(std::ostream& out, const SentenceCase& c) { return out << c.name; }

class FailureSentenceTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(FailureSentenceTest, SaysWhy) {
  const SentenceCase& c = GetParam();
  EXPECT_EQ(FailureSentence(c.exitCode, "COM1", c.cause), c.sentence);
}

const FailureCause kNoCause{};
const FailureCause kNoPrompt{"Starting ISP mode", "?", "\"?\" after the entry at 4800 bit/s", ""};

INSTANTIATE_TEST_SUITE_P(
    EachExitCode, FailureSentenceTest,
    ::testing::Values(
        SentenceCase{"NoResult", kExitNoResult, kNoCause, "isp: COM1: no programming cycle has produced a result"},
        SentenceCase{"NoPackage", kExitNoPackage, kNoCause, "isp: COM1: no firmware package is loaded"},
        SentenceCase{"PortFailed", kExitPortFailed,
                     {"COM1 cannot be opened", "busy: /dev/ttyUSB0 is held by process 12 (minicom)", "", ""},
                     "isp: COM1: the port could not be opened: busy: /dev/ttyUSB0 is held by process 12 (minicom)"},
        SentenceCase{"NoIsp", kExitNoIsp, kNoPrompt,
                     "isp: COM1: the device did not enter ISP mode: Starting ISP mode: no answer (waited in vain "
                     "for \"?\" after the entry at 4800 bit/s)"},
        SentenceCase{"Deadline", kExitNoIsp,
                     {"", "", "", "Deadline of 30 s passed while waiting for the device to enter ISP mode"},
                     "isp: COM1: the device did not enter ISP mode: Deadline of 30 s passed while waiting for the "
                     "device to enter ISP mode"},
        SentenceCase{"NotUpdated", kExitNotUpdated, {"Verifying", "ERROR", "", ""},
                     "isp: COM1: the device was reached but not brought up to date: Verifying: ERROR"},
        SentenceCase{"ALostDevice", kExitNotUpdated,
                     {"", "device stopped answering", "the page 17 acknowledgement", ""},
                     "isp: COM1: the device was reached but not brought up to date: device stopped answering "
                     "(waited in vain for the page 17 acknowledgement)"},
        SentenceCase{"OnlyAWait", kExitNoIsp, {"", "", "the announcement", ""},
                     "isp: COM1: the device did not enter ISP mode: waited in vain for the announcement"},
        SentenceCase{"TheSameIsNoFailure", ExitCodeWithRegion(kExitSame, 'W'), kNoPrompt, ""},
        SentenceCase{"WrittenIsNoFailure", kExitUpdated, kNoPrompt, ""}));

TEST(FailureReport, TellsThePortsProblemAtOnceAndTheCauseOnceAtTheEnd) {
  std::ostringstream err;
  FailureReport report(err);
  report.StepFinished("COM7 cannot be opened", "missing: /dev/COM7 is not there", kAttrError);
  EXPECT_EQ(err.str(), "isp: COM7 cannot be opened: missing: /dev/COM7 is not there\n");
  report.RunEnded(EndOf(kExitPortFailed, "COM7"));
  report.RunEnded(EndOf(kExitPortFailed, "COM7"));
  EXPECT_EQ(err.str(),
            "isp: COM7 cannot be opened: missing: /dev/COM7 is not there\n"
            "isp: COM7: the port could not be opened: missing: /dev/COM7 is not there\n");
}

TEST(FailureReport, AWaitBeforeALineThatWentWellIsNoCause) {
  std::ostringstream err;
  FailureReport report(err);
  report.TimedOut("\"?\" after the entry at 9600 bit/s");  // the next speed answered
  report.StepFinished("Starting ISP mode", "ok", 0);
  report.TimedOut("the value of page 3");
  report.StepFinished("Verifying", "ERROR", kAttrError);
  report.StepFinished("Restarting", "", 0);  // no result: the cause stands
  report.RunEnded(EndOf(kExitNotUpdated, "COM2"));
  EXPECT_EQ(err.str(),
            "isp: COM2: the device was reached but not brought up to date: Verifying: ERROR (waited in vain for "
            "the value of page 3)\n");
}

TEST(FailureReport, ASuccessSaysNothing) {
  std::ostringstream err;
  FailureReport report(err);
  report.StepFinished("Starting ISP mode", "?", 0);
  report.StepFinished("Starting ISP mode", "ok", 0);
  report.StepFinished("", "program successfully updated", kAttrSuccess);
  report.RunEnded(EndOf(kExitUpdated, "COM1"));
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace isp
