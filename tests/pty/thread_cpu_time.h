// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Processor time the calling thread has used, to show that a wait blocks
// instead of spinning.

#include <sys/resource.h>

#include <chrono>

namespace isp::test {

inline std::chrono::milliseconds ThreadCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto sum = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return std::chrono::duration_cast<std::chrono::milliseconds>(sum(usage.ru_utime) + sum(usage.ru_stime));
}

}  // namespace isp::test
