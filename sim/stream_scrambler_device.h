// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The boot loader's half of the stream scrambler: it undoes the tool's
// scrambling byte by byte and advances the stream key with each plain byte,
// so both ends walk the same key sequence.

#include <cstdint>

namespace isp::sim {

class StreamScramblerDevice {
 public:
  explicit StreamScramblerDevice(uint32_t mixConstant) : mixConstant_(mixConstant) {}

  // Resynchronisation: plain bytes from now on.
  void Off() { on_ = false; }
  // A key exchange: the key as received (the tool has already added its own
  // constant), scrambled bytes from now on.
  void StartWith(uint32_t key) {
    key_ = key;
    on_ = true;
  }
  bool IsOn() const { return on_; }
  uint32_t Key() const { return key_; }

  // The plain byte behind a received byte; the identity while off.
  uint8_t Descramble(uint8_t wireByte);

 private:
  void Advance(uint8_t plainByte);

  uint32_t mixConstant_;
  uint32_t key_ = 0;
  bool on_ = false;
};

}  // namespace isp::sim
