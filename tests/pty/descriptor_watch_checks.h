// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The same checks for every real-time host that other back ends' descriptors
// can wake: a readable descriptor ends the wait, an unwatched one does not,
// and a wake-up from another thread ends it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/host.h"
#include "host/linux/descriptor_watch.h"
#include "pty/thread_cpu_time.h"

namespace isp::test {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int ReadEnd() const { return fds[0]; }
  void Put() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  int fds[2] = {-1, -1};
};

template <typename H>
void CheckDescriptorWatch(H& host) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  Pipe pipe;
  host.WatchDescriptor(pipe.ReadEnd(), POLLIN);
  pipe.Put();
  auto start = Clock::now();
  host.WaitForActivity(20'000);
  EXPECT_LT(Clock::now() - start, milliseconds(10'000)) << "readable descriptor";

  // The wait tells once that the descriptor was ready; a descriptor that
  // never was is never reported.
  EXPECT_TRUE(host.TakeReadiness(pipe.ReadEnd()));
  EXPECT_FALSE(host.TakeReadiness(pipe.ReadEnd()));
  Pipe quiet;
  host.WatchDescriptor(quiet.ReadEnd(), POLLIN);
  host.ProcessEvents();
  EXPECT_FALSE(host.TakeReadiness(quiet.ReadEnd()));
  host.UnwatchDescriptor(quiet.ReadEnd());

  char byte = 0;
  ASSERT_EQ(::read(pipe.ReadEnd(), &byte, 1), 1);
  host.UnwatchDescriptor(pipe.ReadEnd());
  pipe.Put();  // unwatched: must not end the wait
  host.ProcessEvents();
  const auto cpuBefore = ThreadCpuTime();
  start = Clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(Clock::now() - start, milliseconds(150)) << "unwatched descriptor";
  EXPECT_LT(ThreadCpuTime() - cpuBefore, milliseconds(50));

  std::thread waker([&host] {
    std::this_thread::sleep_for(milliseconds(50));
    host.Wake();
  });
  start = Clock::now();
  host.WaitForActivity(20'000);
  waker.join();
  EXPECT_LT(Clock::now() - start, milliseconds(10'000)) << "wake from another thread";
}

}  // namespace isp::test
