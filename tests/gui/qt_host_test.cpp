// SPDX-License-Identifier: GPL-2.0-or-later
// The window's host: waits sleep in the event loop and end on input on the
// watched port, on a window event, or at their bound; a port that hangs up
// stops waking them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QTimer>

#include <chrono>
#include <filesystem>

#include "host/linux/linux_serial_device.h"
#include "pty/descriptor_watch_checks.h"
#include "pty/thread_cpu_time.h"
#include "support/temp_dir.h"
#include "ui/qt_host.h"

namespace isp::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pseudo-terminal whose far end is reached as COM1 of the rig's alias folder.
struct PtyPort {
  PtyPort() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    std::filesystem::create_symlink(ptsname(master), aliases.path() / "COM1");
    EXPECT_TRUE(port.Open("COM1", {115200, Parity::None}));
  }
  ~PtyPort() {
    port.Close();
    if (master >= 0) ::close(master);
  }
  void HangUp() {
    ::close(master);
    master = -1;
  }

  TempDir aliases;
  int master = -1;
  LinuxSerialDevice port{aliases.path()};
};

TEST(QtHost, QuietWaitLastsItsBoundWithoutSpinning) {
  PtyPort pty;
  for (LinuxSerialDevice* watched : {static_cast<LinuxSerialDevice*>(nullptr), &pty.port}) {
    QtHost host;
    host.WatchPort(watched);
    host.ProcessEvents();  // as every wait step does first
    const auto cpuBefore = ThreadCpuTime();
    const auto start = Clock::now();
    host.WaitForActivity(300);
    EXPECT_GE(Clock::now() - start, milliseconds(250)) << (watched ? "port" : "no port");
    EXPECT_LT(ThreadCpuTime() - cpuBefore, milliseconds(50)) << (watched ? "port" : "no port");
  }
}

TEST(QtHost, InputOnTheWatchedPortEndsTheWait) {
  PtyPort pty;
  QtHost host;
  host.WatchPort(&pty.port);
  ASSERT_EQ(::write(pty.master, "H", 1), 1);
  const auto start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000));
  uint8_t byte = 0;
  EXPECT_EQ(pty.port.Read({&byte, 1}), 1u);
  EXPECT_EQ(byte, 'H');
}

// The port's watch outlives single waits; a port closed and opened again,
// on another descriptor, is watched there and not on the old one.
TEST(QtHost, PortOpenedAgainOnAnotherDescriptorStillEndsTheWait) {
  PtyPort pty;
  QtHost host;
  host.WatchPort(&pty.port);
  host.WaitForActivity(1);
  const int before = pty.port.Descriptor();
  pty.port.Close();
  int quiet[2] = {-1, -1};  // a pipe nobody writes takes the old number
  ASSERT_EQ(::pipe(quiet), 0);
  ASSERT_TRUE(pty.port.Open("COM1", {115200, Parity::None}));
  ASSERT_NE(pty.port.Descriptor(), before);

  ASSERT_EQ(::write(pty.master, "R", 1), 1);
  const auto start = Clock::now();
  host.WaitForActivity(4'000);
  EXPECT_LT(Clock::now() - start, milliseconds(2'000));
  uint8_t byte = 0;
  EXPECT_EQ(pty.port.Read({&byte, 1}), 1u);
  EXPECT_EQ(byte, 'R');
  ::close(quiet[0]);
  ::close(quiet[1]);
}

TEST(QtHost, WindowEventEndsTheWait) {
  QtHost host;
  bool handled = false;
  QTimer::singleShot(30, [&handled] { handled = true; });
  const auto start = Clock::now();
  while (!handled && Clock::now() - start < milliseconds(10'000)) host.WaitForActivity(20'000);
  EXPECT_TRUE(handled);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000));
}

TEST(QtHost, HungUpPortIsMarkedGoneAndNoLongerWakesTheWait) {
  PtyPort pty;
  QtHost host;
  host.WatchPort(&pty.port);
  pty.HangUp();
  host.WaitForActivity(2'000);
  EXPECT_TRUE(pty.port.IsGone());
  host.ProcessEvents();
  const auto cpuBefore = ThreadCpuTime();
  const auto start = Clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(Clock::now() - start, milliseconds(150));
  EXPECT_LT(ThreadCpuTime() - cpuBefore, milliseconds(50));
}

// A line that hangs up after input was taken from it is found gone, by the
// cycle's next read or, when nobody reads, by a later wait; then waits sleep.
TEST(QtHost, LineHungUpAfterInputIsFoundGoneWhetherOrNotItIsRead) {
  for (const bool reads : {true, false}) {
    PtyPort pty;
    QtHost host;
    host.WatchPort(&pty.port);
    ASSERT_EQ(::write(pty.master, "H", 1), 1);
    host.WaitForActivity(20'000);
    uint8_t byte = 0;
    ASSERT_EQ(pty.port.Read({&byte, 1}), 1u);
    pty.HangUp();
    for (int wait = 0; wait < 3 && !pty.port.IsGone(); ++wait) {
      host.WaitForActivity(2'000);
      if (reads) pty.port.Read({&byte, 1});
    }
    EXPECT_TRUE(pty.port.IsGone()) << (reads ? "read" : "not read");
    host.ProcessEvents();
    const auto cpuBefore = ThreadCpuTime();
    const auto start = Clock::now();
    host.WaitForActivity(200);
    EXPECT_GE(Clock::now() - start, milliseconds(150)) << (reads ? "read" : "not read");
    EXPECT_LT(ThreadCpuTime() - cpuBefore, milliseconds(50)) << (reads ? "read" : "not read");
  }
}

TEST(QtHost, WatchedDescriptorsAndWakeUpsEndTheWait) {
  QtHost host;
  CheckDescriptorWatch(host);
}

TEST(QtHost, ClockSleepAndRandom) {
  QtHost host;
  const uint32_t before = host.TickCount();
  host.Sleep(30);
  EXPECT_GE(static_cast<uint32_t>(host.TickCount() - before), 30u);
  for (int i = 0; i < 100; ++i) EXPECT_LT(host.Random(6), 6u);
  EXPECT_EQ(host.Random(1), 0u);
  EXPECT_EQ(host.Random(0), 0u);
}

}  // namespace
}  // namespace isp::test
