// SPDX-License-Identifier: GPL-2.0-or-later
// The fault soak, a few runs per route kind and mode: every run must end
// with an exit code that tells the truth about the device's memory, in time,
// without a busy loop and without a dialog. The full count is scripts/soak.

#include <gtest/gtest.h>

#include <cstdlib>

#include "soak/soak_run.h"
#include "state/cycle_state.h"

namespace isp::test::soak {
namespace {

constexpr uint64_t kSeedsPerKind = 3;

struct KindCase {
  const SoakRoute* route;
  RunMode mode;
};

std::vector<KindCase> Cases() {
  std::vector<KindCase> cases;
  for (const SoakRoute& route : SoakRoutes()) {
    for (const RunMode mode : {RunMode::Auto, RunMode::FullAuto}) cases.push_back({&route, mode});
  }
  return cases;
}

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.route->name << " " << ModeName(c.mode); }

std::string CaseName(const ::testing::TestParamInfo<KindCase>& info) {
  return std::string(info.param.route->name) + (info.param.mode == RunMode::Auto ? "Auto" : "FullAuto");
}

class Soak : public ::testing::TestWithParam<KindCase> {};

// Without faults the route updates the device: the soak's faults are then
// the only reason a run ends otherwise.
TEST_P(Soak, WithoutFaultsTheDeviceIsUpdated) {
  const KindCase& c = GetParam();
  const RunResult clean = RunClean(*c.route, c.mode);
  EXPECT_EQ(clean.exitCode, kExitUpdated) << clean.report;
  EXPECT_TRUE(clean.memoryHolds) << clean.report;
  EXPECT_EQ(clean.ending, Ending::Ended) << clean.report;
  EXPECT_GT(clean.clean.pageCount, 0u);
}

// ISP_SOAK_SEED runs that one seed instead.
TEST_P(Soak, EveryRunTellsTheTruthInTime) {
  const KindCase& c = GetParam();
  std::vector<uint64_t> seeds;
  if (const char* env = std::getenv("ISP_SOAK_SEED"); env && *env) {
    seeds.push_back(std::strtoull(env, nullptr, 10));
  } else {
    for (uint64_t seed = 1; seed <= kSeedsPerKind; ++seed) seeds.push_back(seed);
  }
  for (const uint64_t seed : seeds) {
    const RunResult result = RunWithFaults(*c.route, c.mode, seed);
    EXPECT_FALSE(result.IsFinding()) << FindingLine(*c.route, c.mode, seed, result) << result.report;
    EXPECT_NE(result.exitCode, kExitNoResult) << FindingLine(*c.route, c.mode, seed, result);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, Soak, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace isp::test::soak
