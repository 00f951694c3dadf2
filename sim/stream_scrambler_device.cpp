// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/stream_scrambler_device.h"

#include <bit>

namespace isp::sim {

namespace {

uint8_t KeyByte(uint32_t key, int index) { return static_cast<uint8_t>(key >> (8 * index)); }

}  // namespace

uint8_t StreamScramblerDevice::Descramble(uint8_t wireByte) {
  if (!on_) return wireByte;
  // Scrambling is: xor K0, add K1, xor K2, add K3. Undo it from the end.
  uint8_t plain = static_cast<uint8_t>(wireByte - KeyByte(key_, 3));
  plain ^= KeyByte(key_, 2);
  plain = static_cast<uint8_t>(plain - KeyByte(key_, 1));
  plain ^= KeyByte(key_, 0);
  Advance(plain);
  return plain;
}

void StreamScramblerDevice::Advance(uint8_t plainByte) {
  key_ = std::rotl(~key_ + mixConstant_, 3) + plainByte;
}

}  // namespace isp::sim
