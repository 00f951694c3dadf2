// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/shared_values.h"

#include <algorithm>
#include <bit>

#include "common/shared_values_json.h"

// This file refers to BuiltInSharedValues, which only the compiled table
// defines; the table's generator therefore uses shared_values_json.cpp alone.

namespace isp {

namespace {

constexpr int kChallengeRounds = 9;

uint8_t SwapNibbles(uint8_t value) {
  return static_cast<uint8_t>((value << 4) | (value >> 4));
}

}  // namespace

SharedValuesResult ResolveSharedValues(const char* replacementPath) {
  if (replacementPath == nullptr || replacementPath[0] == '\0') {
    return SharedValuesResult{BuiltInSharedValues(), {}};
  }
  return SharedValuesFromJsonFile(replacementPath);
}

// Binary search, which needs the rows sorted by fingerprint; the JSON reader sorts them before
// returning the table.
const FingerprintRow* FindFingerprint(const SharedValues& values, uint16_t fingerprint) {
  const auto& rows = values.fingerprints;
  auto it = std::lower_bound(rows.begin(), rows.end(), fingerprint,
                             [](const FingerprintRow& row, uint16_t key) {
                               return row.fingerprint < key;
                             });
  if (it == rows.end() || it->fingerprint != fingerprint) return nullptr;
  return &*it;
}

const EntryValues* FindEntryValues(const SharedValues& values, uint16_t deviceType) {
  auto it = values.entry.find(deviceType);
  return it == values.entry.end() ? nullptr : &it->second;
}

uint32_t ApplyWordTransform(const WordTransform& transform, uint32_t value) {
  for (int round = 0; round < transform.rounds; ++round) {
    value ^= transform.xorValue;
    value += transform.addValue;
    value = std::rotl(value, transform.rotate);
  }
  return value;
}

uint8_t ComputeCheckByte(const CheckByteRule& rule, std::span<const uint8_t> bytes) {
  uint8_t check = rule.seed;
  for (size_t i = rule.first; i <= rule.last && i < bytes.size(); ++i) {
    // The sum is made in int and cut to 8 bits: check 0x81, byte 0x10 and addend 1 give 0x03 +
    // 0x10 + 0x01 = 0x14.
    check = static_cast<uint8_t>(std::rotl(check, 1) + bytes[i] + rule.addend);
  }
  return check;
}

std::array<uint8_t, 8> ApplyChallengeTransform(const ChallengeTransform& transform,
                                               std::array<uint8_t, 8> challenge) {
  uint8_t carry = transform.seed;
  for (int round = 0; round < kChallengeRounds; ++round) {
    for (size_t i = 0; i < challenge.size(); ++i) {
      uint8_t x = static_cast<uint8_t>(SwapNibbles(challenge[i]) + carry + transform.add);
      if (i % 2 == 1) x = static_cast<uint8_t>(~x);
      challenge[i] = x;
      // Each output byte feeds the next, and the carry runs on from the last byte into the next
      // round's first, so the order of both loops matters.
      carry = x;
    }
  }
  return challenge;
}

}  // namespace isp
