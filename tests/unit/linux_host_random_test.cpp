// SPDX-License-Identifier: GPL-2.0-or-later
// The host's random numbers (the permission challenge, the pass's random
// value) come from the kernel's random source at every draw, not from a
// generator whose whole future follows from one 32-bit seed. The kernel's
// call is stood in for here, so the test sees which bytes the host drew.

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/linux/linux_host.h"

namespace {

std::atomic<bool> scripted{false};
std::atomic<uint32_t> nextWord{0};
std::atomic<int> calls{0};

}  // namespace

// Takes the place of the C library's getrandom in this program: while the test
// scripts it, each 4-byte word handed out is the next number of a count.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (!scripted) return syscall(SYS_getrandom, buffer, length, flags);
  ++calls;
  auto* out = static_cast<unsigned char*>(buffer);
  for (size_t i = 0; i < length; i += sizeof(uint32_t)) {
    const uint32_t word = nextWord++;
    std::memcpy(out + i, &word, std::min(sizeof word, length - i));
  }
  return static_cast<ssize_t>(length);
}

namespace isp {
namespace {

TEST(LinuxHostRandom, EveryDrawComesFromTheKernel) {
  LinuxHost host;
  nextWord = 1000;
  calls = 0;
  scripted = true;
  uint32_t drawn[12] = {};
  for (uint32_t& value : drawn) value = host.Random(256);
  scripted = false;
  EXPECT_GE(calls, 12);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(drawn[i], (1000 + i) % 256) << i;
}

TEST(LinuxHostRandom, KeepsTheRangeWithoutBias) {
  LinuxHost host;
  // Words at the top of the 32-bit range would favour small values under a
  // plain remainder: such a word is drawn again.
  nextWord = 0xFFFFFFFF;
  scripted = true;
  const uint32_t value = host.Random(3);  // 0xFFFFFFFF is refused, then 0 comes
  scripted = false;
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(host.Random(0), 0u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(host.Random(7), 7u);
}

}  // namespace
}  // namespace isp
