// SPDX-License-Identifier: GPL-2.0-or-later
// A UUCP lock file's text as another program (or anybody) left it. Input: the
// file's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/linux/uucp_lock.h"

namespace {

constexpr long kPidLimit = 4'194'304;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::string all(content);
  const auto pid = isp::ParseLockPid(content);
  if (!pid) return 0;
  isp::fuzz::Require(*pid >= 1 && *pid <= kPidLimit, "a PID no process can have", all);
  // The form this tool writes reads back as the same PID.
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(*pid));
  isp::fuzz::Require(isp::ParseLockPid(text) == pid, "its own lock text reads back otherwise", all);
  return 0;
}
