// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/hardware_pairs.h"

#include <algorithm>
#include <array>

namespace isp {
namespace {

struct HardwarePair {
  uint16_t device;
  uint16_t package;
  PairDecision decision;
};

// Pairs whose rule is neither "the same" nor "refused".
constexpr auto kPairs = std::to_array<HardwarePair>({
    {76, 111, {PairRule::Sibling, {}}},
    {111, 76, {PairRule::Sibling, {}}},
    {120, 119, {PairRule::Sibling, {}}},
    {119, 120, {PairRule::Sibling, {}}},
    {110, 44, {PairRule::Sibling, {}}},
    {44, 110, {PairRule::SiblingNewSerial, {}}},
    {110, 110, {PairRule::SameKeepsSerial, {}}},
    {14, 15, {PairRule::Overrides, "Overriding DORN KORAX by DORN TAV !!!"}},
    {140, 135, {PairRule::Accepted, {}}},
});

}  // namespace

// Order of the arguments matters: device 44 with package 110 gives SiblingNewSerial, the reverse
// gives Sibling. A pair listed one way round, such as 140 with 135, is a Conflict when swapped.
PairDecision HardwarePairRule(uint16_t device, uint16_t package) {
  const auto it = std::find_if(kPairs.begin(), kPairs.end(), [device, package](const HardwarePair& p) {
    return p.device == device && p.package == package;
  });
  // The table goes before the equality test, otherwise 110 with 110 would come out as Same.
  if (it != kPairs.end()) return it->decision;
  return {device == package ? PairRule::Same : PairRule::Conflict, {}};
}

}  // namespace isp
