// SPDX-License-Identifier: GPL-2.0-or-later
// The real-time host: waits block without using the processor and end on
// port input or a wake-up from another thread.


#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <chrono>
#include <thread>

#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "pty/descriptor_watch_checks.h"
#include "pty/thread_cpu_time.h"
#include "sim/pty_front_end.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ThreadCpuTime;

// A device that says one byte on its own, some time after it is attached.
class TalkativeDevice : public sim::LineDevice {
 public:
  void Attach(sim::DeviceLine& line) override {
    line.Listen({115200, Parity::None});
    line.CallAt(line.NowUs() + 300'000, [&line] {
      const uint8_t hello[] = {0x48};
      line.Send(hello);
    });
  }
  void OnByte(uint8_t) override {}
};

class SilentDevice : public sim::LineDevice {
 public:
  void Attach(sim::DeviceLine& line) override { line.Listen({115200, Parity::None}); }
  void OnByte(uint8_t) override {}
};

TEST(LinuxHostTest, AQuietWaitLastsItsTimeWithoutSpinning) {
  test::TempDir aliases;
  SilentDevice device;
  sim::PtyFrontEnd frontEnd(device, {.aliasDir = aliases.path(), .aliasName = "COM3"});
  LinuxSerialDevice quietPort(aliases.path());
  ASSERT_TRUE(quietPort.Open("COM3", {115200, Parity::None}));

  for (LinuxSerialDevice* watched : {static_cast<LinuxSerialDevice*>(nullptr), &quietPort}) {
    LinuxHost host;
    host.WatchPort(watched);
    const auto cpuBefore = ThreadCpuTime();
    const auto start = Clock::now();
    host.WaitForActivity(1000);
    EXPECT_GE(Clock::now() - start, milliseconds(1000)) << (watched ? "port" : "no port");
    EXPECT_LT(ThreadCpuTime() - cpuBefore, milliseconds(50)) << (watched ? "port" : "no port");
  }
}

// The talkative device on a pseudo-terminal, served by its own thread, and the
// port that reaches it.
struct TalkativeLine {
  TalkativeLine() { EXPECT_TRUE(port.Open("COM4", {115200, Parity::None})); }
  ~TalkativeLine() {
    frontEnd.Stop();
    serving.join();
  }
  test::TempDir aliases;
  TalkativeDevice device;
  sim::PtyFrontEnd frontEnd{device, {.aliasDir = aliases.path(), .aliasName = "COM4"}};
  LinuxSerialDevice port{aliases.path()};
  std::thread serving{[this] { frontEnd.Run(); }};
};

TEST(LinuxHostTest, InputOnTheWatchedPortEndsTheWait) {
  TalkativeLine line;
  LinuxHost host;
  host.WatchPort(&line.port);
  const auto start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000));
  uint8_t byte = 0;
  EXPECT_EQ(line.port.Read({&byte, 1}), 1u);
  EXPECT_EQ(byte, 0x48);
}

// A reply still on the wire: the next wait sleeps through it without looking,
// at most its own bound, and the wait after it looks at once again.
TEST(LinuxHostTest, AWaitAfterSleepAtNextWaitSleepsWithoutLookingOnce) {
  TalkativeLine line;
  LinuxHost host;
  host.WatchPort(&line.port);
  host.WaitForActivity(20'000);  // the device's byte is now waiting

  host.SleepAtNextWait(60'000);
  auto start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_GE(Clock::now() - start, milliseconds(60)) << "input waiting does not end the sleep";

  host.SleepAtNextWait(5'000'000);
  start = Clock::now();
  host.WaitForActivity(80);
  EXPECT_GE(Clock::now() - start, milliseconds(80));
  EXPECT_LT(Clock::now() - start, milliseconds(4'000)) << "the wait's bound holds";

  start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000)) << "the next wait sees the input";
}

// Replies are slept through to the microsecond: the sleeping thread's timer
// slack (50 us by default) is narrowed.
TEST(LinuxHostTest, ASleepThroughAReplyIsNotStretchedByTimerSlack) {
  unsigned long slackAfterSleep = 0;
  std::thread sleeper([&] {
    ::prctl(PR_SET_TIMERSLACK, 50'000UL, 0UL, 0UL, 0UL);
    LinuxHost host;
    host.SleepAtNextWait(100);
    host.WaitForActivity(1);
    slackAfterSleep = static_cast<unsigned long>(::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
  });
  sleeper.join();
  EXPECT_LE(slackAfterSleep, 1'000UL);
}

TEST(LinuxHostTest, WakeEndsTheCurrentOrTheNextWait) {
  LinuxHost host;
  host.Wake();  // before the wait: the wait ends at once
  auto start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000));

  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    host.Wake();
  });
  start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000));
  waker.join();
}

TEST(LinuxHostTest, WatchedDescriptorsAndWakeUpsEndTheWait) {
  LinuxHost host;
  test::CheckDescriptorWatch(host);
}

TEST(LinuxHostTest, ClockHookAndRandom) {
  LinuxHost host;
  int hookRuns = 0;
  host.ProcessEvents();  // no hook: nothing happens
  host.SetEventHook([&] { ++hookRuns; });
  host.ProcessEvents();
  EXPECT_EQ(hookRuns, 1);

  const uint32_t before = host.TickCount();
  host.Sleep(30);
  EXPECT_GE(static_cast<uint32_t>(host.TickCount() - before), 30u);

  for (int i = 0; i < 100; ++i) EXPECT_LT(host.Random(6), 6u);
  EXPECT_EQ(host.Random(1), 0u);
  EXPECT_EQ(host.Random(0), 0u);
}

}  // namespace
}  // namespace isp
