// SPDX-License-Identifier: GPL-2.0-or-later
// A stop signal as the real-time host sees it: the wait it comes in ends at
// once, every look for events after it hands it on, and the pipe it came
// through no longer wakes the waits. Each test runs in a process of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <vector>

#include "app/signal_stop_host.h"
#include "host/linux/linux_host.h"
#include "host/linux/stop_signals.h"

namespace isp {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kLongWaitMs = 5000;
constexpr uint32_t kShortWaitMs = 50;

TEST(StopSignals, ASignalEndsTheWaitAndIsHandedOnAtEveryLook) {
  (void)signal(SIGHUP, SIG_DFL);  // whatever the test was started with
  LinuxHost host;
  StopSignals signals;
  std::vector<int> seen;
  SignalStopHost stopping(host, signals, &host, [&seen](int number) { seen.push_back(number); });
  stopping.ProcessEvents();
  EXPECT_TRUE(seen.empty());

  ASSERT_EQ(raise(SIGHUP), 0);
  const auto start = Clock::now();
  stopping.WaitForActivity(kLongWaitMs);
  EXPECT_LT(Clock::now() - start, milliseconds(kLongWaitMs / 2)) << "the signal's pipe ends the wait";
  stopping.ProcessEvents();
  stopping.ProcessEvents();
  EXPECT_EQ(seen, (std::vector<int>{SIGHUP, SIGHUP}));
  EXPECT_EQ(signals.First(), SIGHUP);

  // Drained: a wait now lasts its bound instead of spinning on the pipe.
  const auto again = Clock::now();
  stopping.WaitForActivity(kShortWaitMs);
  EXPECT_GE(Clock::now() - again, milliseconds(kShortWaitMs - 5));
}

TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
  (void)signal(SIGHUP, SIG_IGN);
  StopSignals signals;
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(signals.First(), 0);
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST(StopSignals, NamesTheSignalsItTakes) {
  EXPECT_EQ(SignalName(SIGINT), "SIGINT");
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(SignalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

}  // namespace
}  // namespace isp
