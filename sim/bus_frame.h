// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Frames on the expanders' RS-485 bus, as an expander hears and sends them:
// FF FF, the address (high, low), LEN (message length + 1), FF, the message,
// and a 16-bit check (high byte first) over address, LEN, FF and message:
// start 0x1357, then for each byte add it and rotate left by one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace isp::sim {

// The address every expander hears.
inline constexpr uint16_t kBusBroadcast = 1024;

struct BusFrame {
  uint16_t address = 0;
  std::vector<uint8_t> message;
};

std::vector<uint8_t> EncodeBusFrame(uint16_t address, std::span<const uint8_t> message);

// Takes frames out of the byte stream; a frame with a bad check is dropped.
class BusFrameReader {
 public:
  // A whole frame when `byte` completes one.
  std::optional<BusFrame> Push(uint8_t byte);
  uint32_t Refused() const { return refused_; }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t refused_ = 0;
};

}  // namespace isp::sim
