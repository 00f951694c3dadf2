// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Command frames made the way the tool makes them, written out by hand for
// the device tests: stream scrambler, check bytes, zero stuffing, start and
// end. Kept apart from the device's own reader on purpose.

#include <cstdint>
#include <span>
#include <vector>

namespace isp::sim::scripted {

// The tool's stream scrambler: y = ((b ^ K0) + K1 ^ K2) + K3, then
// K = rotl3(~K + C1) + b.
struct HandScrambler {
  uint32_t key = 0;
  uint32_t c1 = 0;
  bool on = false;

  uint8_t Scramble(uint8_t b) {
    if (!on) return b;
    uint8_t y = b ^ static_cast<uint8_t>(key);
    y = static_cast<uint8_t>(y + static_cast<uint8_t>(key >> 8));
    y ^= static_cast<uint8_t>(key >> 16);
    y = static_cast<uint8_t>(y + static_cast<uint8_t>(key >> 24));
    uint32_t k = ~key + c1;
    for (int i = 0; i < 3; ++i) k = k << 1 | k >> 31;
    key = k + b;
    return y;
  }
};

inline uint8_t RotateLeft8(uint8_t v) { return static_cast<uint8_t>(v << 1 | v >> 7); }

// Start 00 00 00, n, the command, check bytes A and B, end 00 69; every zero
// on the wire between start and end is followed by 0x55.
inline std::vector<uint8_t> HandFrame(std::span<const uint8_t> command, HandScrambler& scrambler) {
  uint8_t a = 0x31;
  uint8_t b = 0xF7;
  std::vector<uint8_t> out{0x00, 0x00, 0x00};
  auto put = [&out](uint8_t wire) {
    out.push_back(wire);
    if (wire == 0x00) out.push_back(0x55);
  };
  auto check = [&a, &b](uint8_t plain) {
    a = static_cast<uint8_t>(RotateLeft8(a) + plain + 9);
    b = RotateLeft8(static_cast<uint8_t>(static_cast<uint8_t>(b + 0x5B) ^ plain));
  };
  const uint8_t n = static_cast<uint8_t>(command.size());
  put(n);
  check(n);
  for (uint8_t plain : command) {
    put(scrambler.Scramble(plain));
    check(plain);
  }
  put(scrambler.Scramble(a));
  put(scrambler.Scramble(b));
  out.push_back(0x00);
  out.push_back(0x69);
  return out;
}

inline std::vector<uint8_t> HandFrame(std::initializer_list<uint8_t> command,
                                      HandScrambler& scrambler) {
  const std::vector<uint8_t> bytes(command);
  return HandFrame(bytes, scrambler);
}

inline const std::vector<uint8_t>& ResyncBytes() {
  static const std::vector<uint8_t> bytes{0x00, 0x00, 0x01, 0x00, 0xBA};
  return bytes;
}

}  // namespace isp::sim::scripted
