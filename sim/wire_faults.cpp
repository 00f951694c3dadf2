// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/wire_faults.h"

namespace isp::sim {

void WireFaults::DropByte(WireDirection direction, uint64_t index) {
  chosen_[{direction, index}].drop = true;
}

void WireFaults::CorruptByte(WireDirection direction, uint64_t index, uint8_t xorMask) {
  // Sets the mask alone, so a drop already chosen for the same byte stays.
  chosen_[{direction, index}].xorMask = xorMask;
}

void WireFaults::SetRandom(WireDirection direction, double dropProbability,
                           double corruptProbability, uint32_t seed) {
  random_[direction] = Random{dropProbability, corruptProbability, std::mt19937(seed)};
}

ByteFault WireFaults::Decide(WireDirection direction, uint64_t index) {
  ByteFault fault;
  if (const auto it = chosen_.find({direction, index}); it != chosen_.end()) fault = it->second;
  if (const auto it = random_.find(direction); it != random_.end()) {
    Random& random = it->second;
    // Both draws are made for every byte, so one byte's fate never shifts another's.
    const double dropDraw = std::uniform_real_distribution<double>(0, 1)(random.generator);
    const double corruptDraw = std::uniform_real_distribution<double>(0, 1)(random.generator);
    // Drawn even when unused, to keep the generator in step; it starts at 1 because XOR with 0
    // changes nothing.
    const auto mask = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(random.generator));
    if (dropDraw < random.dropProbability) {
      fault.drop = true;
    } else if (corruptDraw < random.corruptProbability && fault.xorMask == 0) {
      fault.xorMask = mask;
    }
  }
  return fault;
}

}  // namespace isp::sim
