// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a soak of one route kind and mode came to: exit codes, the oracle's
// findings, the by-design waits, and the time spent.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "soak/soak_run.h"

namespace isp::test::soak {

struct Tally {
  std::string route;
  RunMode mode = RunMode::Auto;
  uint32_t runs = 0;
  std::map<int, uint32_t> exitCodes;
  uint32_t falseSuccesses = 0;
  uint32_t unconfirmed = 0;
  uint32_t falseFailures = 0;
  uint32_t falseNoIsp = 0;
  uint32_t hangs = 0;
  uint32_t spins = 0;
  uint32_t waitingForOperator = 0;
  uint32_t dialogs = 0;
  uint64_t virtualUs = 0;
  double realSeconds = 0;

  void Add(const RunResult& result, double seconds);
  uint32_t Findings() const { return falseSuccesses + falseFailures + falseNoIsp + hangs + spins + dialogs; }
};

void PrintTable(std::ostream& out, const std::vector<Tally>& tallies);

}  // namespace isp::test::soak
