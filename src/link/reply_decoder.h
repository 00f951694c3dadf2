// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The receiver's decoders: bytes from the port go in one at a time through the
// decoder of the device family (hex lines, bus replies, or none) and what they
// carry comes out of the receive ring. No port, no clock: only bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/device_types.h"

namespace isp {

inline constexpr std::size_t kReceiveRingSize = 1024;
inline constexpr std::size_t kHexLineBufferSize = 1024;
inline constexpr std::size_t kBusBufferSize = 255;

class ReplyDecoder {
 public:
  // One byte from the port, decoded in the given framing; a raw framing
  // passes it on as it is.
  void Feed(Framing framing, uint8_t x);
  // One decoded byte if one is waiting.
  bool Take(uint8_t& b);
  bool HasDecoded() const { return ringRead_ != ringWrite_; }
  // Bytes received in bus mode since the last reset (up to 255).
  uint8_t ReplyByteCount() const { return replyByteCount_; }
  // A bus frame goes out: what answers it starts afresh.
  void ResetBus();
  // Forgets every partial reply and every decoded byte not yet taken.
  void Reset();

 private:
  void Push(uint8_t b);
  void DecodeHexLine(uint8_t x);
  void DecodeBus(uint8_t x);

  std::array<uint8_t, kReceiveRingSize> ring_{};
  uint16_t ringWrite_ = 0;
  uint16_t ringRead_ = 0;
  std::array<uint8_t, kHexLineBufferSize> hexLine_{};
  uint16_t hexLineCount_ = 0;
  std::array<uint8_t, kBusBufferSize> busBuffer_{};
  uint16_t busCount_ = 0;
  uint8_t replyByteCount_ = 0;
};

}  // namespace isp
