// SPDX-License-Identifier: GPL-2.0-or-later
// Virtual time: waits jump the clock exactly, operator events run where
// window events would, and a stalled test fails instead of hanging.

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_clock.h"
#include "sim/sim_host.h"

namespace isp::sim {
namespace {

// Bounds are in milliseconds and the clock counts microseconds, so a wait of 500 ends at 500'000.
// A bound of zero leaves the clock where it is.
TEST(SimHostTest, WaitWithNothingScheduledTakesExactlyItsBound) {
  SimClock clock;
  SimHost host(clock);
  host.WaitForActivity(500);
  EXPECT_EQ(clock.NowUs(), 500'000u);
  EXPECT_EQ(host.TickCount(), 500u);
  host.Sleep(250);
  EXPECT_EQ(clock.NowUs(), 750'000u);
  host.WaitForActivity(0);
  EXPECT_EQ(clock.NowUs(), 750'000u);
}

// The start offset lies 256 ms below the 32-bit wrap, so after 500 ms the count reads 500 - 256 =
// 244. The unsigned difference is still 500, so elapsed time must be taken by subtraction and not
// by comparing counts.
TEST(SimHostTest, TickCountWrapsFromItsStartOffset) {
  SimClock clock;
  SimHost host(clock, {.tickStartMs = 0xFFFFFF00u});
  const uint32_t start = host.TickCount();
  EXPECT_EQ(start, 0xFFFFFF00u);
  host.WaitForActivity(500);
  EXPECT_EQ(host.TickCount(), 244u);
  EXPECT_EQ(static_cast<uint32_t>(host.TickCount() - start), 500u);
}

TEST(SimHostTest, OperatorEventEndsAWaitAndRunsOnlyWhenEventsAreProcessed) {
  SimClock clock;
  SimHost host(clock);
  bool stopPressed = false;
  host.At(300, [&] { stopPressed = true; });

  host.WaitForActivity(1000);
  EXPECT_EQ(clock.NowUs(), 300'000u);
  EXPECT_FALSE(stopPressed) << "window events run in ProcessEvents, not in a wait";

  host.Sleep(50);
  EXPECT_FALSE(stopPressed) << "a plain sleep handles no events";
  // The event fell due at 300 ms and is still unhandled, so this wait adds nothing to the 350 ms
  // the sleep reached. Once ProcessEvents has run it, the next wait lasts its full second.
  host.WaitForActivity(1000);
  EXPECT_EQ(clock.NowUs(), 350'000u) << "a due event ends the wait at once";

  host.ProcessEvents();
  EXPECT_TRUE(stopPressed);
  host.WaitForActivity(1000);
  EXPECT_EQ(clock.NowUs(), 1'350'000u);
}

TEST(SimHostTest, SimulatedEventsRunAtTheirOwnTimesDuringWaitsAndSleeps) {
  SimClock clock;
  SimHost host(clock);
  std::vector<uint64_t> ranAt;
  clock.Schedule(200'000, [&] { ranAt.push_back(clock.NowUs()); });
  clock.Schedule(1'200'000, [&] { ranAt.push_back(clock.NowUs()); });
  // The added 1 marks this event, so 200'001 after 200'000 proves the order of two events due
  // together.
  clock.Schedule(200'000, [&] { ranAt.push_back(clock.NowUs() + 1); });  // same time: runs second

  // A device's own timer is no input for the tool: the wait runs its course.
  host.WaitForActivity(1000);
  EXPECT_EQ(clock.NowUs(), 1'000'000u);
  host.Sleep(500);
  EXPECT_EQ(ranAt, (std::vector<uint64_t>{200'000, 200'001, 1'200'000}));
}

TEST(SimHostTest, PassingTheTimeLimitThrowsWithoutMovingTimeBeyondIt) {
  SimClock clock({.timeLimitUs = 2'000'000});
  SimHost host(clock);
  // Six waits reach 1.8 s; the seventh would end at 2.1 s, past the 2 s limit, and throws.
  EXPECT_THROW(
      for (;;) host.WaitForActivity(300),
      SimTimeLimitExceeded);
  EXPECT_LE(clock.NowUs(), 2'000'000u);
  EXPECT_THROW(host.Sleep(5000), SimTimeLimitExceeded);
}

TEST(SimHostTest, LoopsThatNeverLetTimePassAreCaught) {
  SimClock clock({.spinLimit = 1000});
  SimHost host(clock);
  EXPECT_THROW(for (;;) host.ProcessEvents(), SimSpinDetected);
  EXPECT_THROW(while (host.TickCount() < 60) {}, SimSpinDetected);
  EXPECT_THROW(for (;;) host.WaitForActivity(0), SimSpinDetected);

  // The function reschedules itself for the present moment, so the sleep never gets past 5 us. It
  // captures itself by reference and must outlive the sleep.
  std::function<void()> again = [&] { clock.Schedule(clock.NowUs(), again); };
  clock.Schedule(5, again);
  EXPECT_THROW(host.Sleep(1), SimSpinDetected);

  // Waiting normally is no spin, however often.
  SimClock patient({.spinLimit = 1000});
  SimHost patientHost(patient);
  // 5000 rounds are five times the spin limit, but each one moves the clock by 1 ms.
  for (int i = 0; i < 5000; ++i) {
    patientHost.ProcessEvents();
    patientHost.WaitForActivity(1);
  }
  EXPECT_EQ(patient.NowUs(), 5'000'000u);
}

TEST(SimHostTest, RandomIsSeededAndInRange) {
  SimClock clock;
  SimHost first(clock, {.seed = 7});
  SimHost second(clock, {.seed = 7});
  SimHost other(clock, {.seed = 8});
  std::vector<uint32_t> a, b, c;
  // The draws are interleaved, so a and b can match only if each host keeps its own generator
  // state.
  for (int i = 0; i < 50; ++i) {
    a.push_back(first.Random(1000));
    b.push_back(second.Random(1000));
    c.push_back(other.Random(1000));
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  for (const uint32_t value : a) EXPECT_LT(value, 1000u);
  EXPECT_EQ(first.Random(1), 0u);
  EXPECT_EQ(first.Random(0), 0u);
}

}  // namespace
}  // namespace isp::sim
