// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The challenge response computed by hand from its rule, for the
// device tests of the panels entered by challenge.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/shared_values.h"

namespace isp::sim::scripted {

// Nine rounds over the eight bytes: swap the nibbles, add the previous result
// (the seed before the first) and the constant, complement every second byte.
inline std::vector<uint8_t> HandResponse(uint16_t type, std::string_view input) {
  const ChallengeTransform& t = *FindEntryValues(BuiltInSharedValues(), type)->challengeTransform;
  std::vector<uint8_t> bytes(input.begin(), input.end());
  uint8_t previous = t.seed;
  for (int round = 0; round < 9; ++round) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t swapped = static_cast<uint8_t>(bytes[i] << 4 | bytes[i] >> 4);
      uint8_t x = static_cast<uint8_t>(swapped + previous + t.add);
      if (i % 2 == 1) x = static_cast<uint8_t>(~x);
      bytes[i] = x;
      previous = x;
    }
  }
  return bytes;
}

}  // namespace isp::sim::scripted
