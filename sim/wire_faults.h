// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Faults a simulated wire injects: drop or corrupt a chosen byte, or any byte
// with a probability. Every random choice comes from a seeded generator, so a
// failing run repeats exactly.

#include <cstdint>
#include <map>
#include <random>
#include <utility>

namespace isp::sim {

enum class WireDirection : uint8_t { ToDevice, ToTool };

// What happens to one byte: kept, dropped, or changed by XOR with a mask.
struct ByteFault {
  bool drop = false;
  uint8_t xorMask = 0;
};

class WireFaults {
 public:
  // `index` counts the bytes of one direction from 0, in the order they were sent.
  void DropByte(WireDirection direction, uint64_t index);
  void CorruptByte(WireDirection direction, uint64_t index, uint8_t xorMask = 0xFF);
  // Each byte of the direction is dropped with one probability, otherwise
  // corrupted (a random nonzero mask) with the other.
  void SetRandom(WireDirection direction, double dropProbability, double corruptProbability,
                 uint32_t seed);

  // The fault for the next byte of a direction (called once per byte, in order).
  ByteFault Decide(WireDirection direction, uint64_t index);

 private:
  struct Random {
    double dropProbability = 0;
    double corruptProbability = 0;
    std::mt19937 generator;
  };

  std::map<std::pair<WireDirection, uint64_t>, ByteFault> chosen_;
  std::map<WireDirection, Random> random_;
};

}  // namespace isp::sim
