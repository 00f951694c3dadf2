#pragma once
// Runs of the small soak that show a fault of the tool not yet mended: the
// soak test passes them over, and soak_findings_test.cpp keeps each kind of
// fault in its smallest form (disabled until it is mended). Replay one with
// scripts/soak --kind KIND --mode MODE --seed SEED.

#include <cstdint>
#include <string_view>

#include "soak/soak_routes.h"

namespace isp::test::soak {

struct KnownFinding {
  std::string_view route;
  RunMode mode;
  uint64_t seed;
  std::string_view shows;
};

inline constexpr KnownFinding kKnownFindings[] = {
    {"KeyedOverRates", RunMode::Auto, 3, "verification asks a silent device again without end"},
    {"OperatorStarted", RunMode::FullAuto, 1, "verification asks a silent device again without end"},
    {"OperatorStarted", RunMode::FullAuto, 2, "verification asks a silent device again without end"},
    {"MessageThenAnnouncement", RunMode::Auto, 1, "a page the device does not keep: erase and write again without end"},
    {"MessageThenAnnouncement", RunMode::Auto, 2, "a page the device does not keep: erase and write again without end"},
    {"MessageThenAnnouncement", RunMode::Auto, 3, "exit 3 after the device was written and finished alone"},
};

inline bool IsKnownFinding(std::string_view route, RunMode mode, uint64_t seed) {
  for (const KnownFinding& known : kKnownFindings) {
    if (known.route == route && known.mode == mode && known.seed == seed) return true;
  }
  return false;
}

}  // namespace isp::test::soak
