// SPDX-License-Identifier: GPL-2.0-or-later
// What ends a wait besides its answer: the deadline of an unattended run,
// measured on the host's clock and asserted anew at every pump step, and a
// port that hung up under a wait without a time limit.

#include <gtest/gtest.h>

#include "support/fake_link.h"

namespace isp {
namespace {

using test::LinkRig;

constexpr uint32_t kSeconds = 30;

bool HasLine(const LinkRig& rig, std::string_view text) {
  for (const auto& line : rig.status.lines) {
    if (line.text == text) return true;
  }
  return false;
}

TEST(Deadline, PassesOnTheHostClockAndStopsAsTheOperatorWould) {
  for (const uint32_t start : {0u, 0xFFFFF000u}) {  // the tick count wraps during the run
    LinkRig rig;
    rig.host.now = start;
    rig.link.ArmDeadline(kSeconds);
    rig.link.SetWaitingFor("the announcement");
    rig.host.now = start + kSeconds * 1000 - 1;
    rig.link.PumpStep();
    EXPECT_FALSE(rig.state.StopRequest) << start;
    EXPECT_FALSE(rig.link.DeadlinePassed()) << start;

    rig.host.now = start + kSeconds * 1000;
    rig.state.Countdown = 5000;
    rig.link.PumpStep();
    EXPECT_TRUE(rig.link.DeadlinePassed()) << start;
    EXPECT_TRUE(rig.state.StopRequest);
    EXPECT_TRUE(rig.state.UserStop);
    EXPECT_EQ(rig.state.Countdown, 0u);
    EXPECT_TRUE(HasLine(rig, "Deadline of 30 s passed while waiting for the announcement"));
  }
}

// A loop that retries after a time-out clears the stop; the next pump step
// sets it again, and the line is not repeated.
TEST(Deadline, ALoopThatClearsTheStopCannotUndoIt) {
  LinkRig rig;
  rig.link.ArmDeadline(kSeconds);
  rig.host.now += kSeconds * 1000;
  rig.link.PumpStep();
  ASSERT_TRUE(rig.state.StopRequest);
  const std::size_t lines = rig.status.lines.size();
  for (int retry = 0; retry < 3; ++retry) {
    rig.state.StopRequest = false;
    rig.state.UserStop = false;
    rig.state.Countdown = 1200;
    rig.link.PumpStep();
    EXPECT_TRUE(rig.state.StopRequest);
    EXPECT_TRUE(rig.state.UserStop);
  }
  EXPECT_EQ(rig.status.lines.size(), lines);
}

TEST(Deadline, RecordsWhetherTheDeviceHadBeenReached) {
  for (const bool reached : {false, true}) {
    LinkRig rig;
    rig.link.ArmDeadline(kSeconds);
    rig.state.IspReached = reached;
    rig.host.now += kSeconds * 1000;
    rig.link.PumpStep();
    EXPECT_EQ(rig.link.DeadlinePassedAfterReach(), reached);
  }
}

TEST(Deadline, WithoutOneOrDisarmedNothingStops) {
  LinkRig rig;
  rig.host.now += 100'000'000;
  rig.link.PumpStep();
  EXPECT_FALSE(rig.state.StopRequest);
  rig.link.ArmDeadline(kSeconds);
  rig.link.DisarmDeadline();
  rig.host.now += kSeconds * 1000;
  rig.link.PumpStep();
  EXPECT_FALSE(rig.state.StopRequest);
  EXPECT_TRUE(rig.status.lines.empty());
}

}  // namespace
}  // namespace isp
