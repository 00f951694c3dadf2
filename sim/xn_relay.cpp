// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/xn_relay.h"

#include <algorithm>

#include "sim/check_rotation.h"

namespace isp::sim {

namespace {

constexpr uint8_t kX = 'X';
constexpr uint8_t kN = 'N';
constexpr std::size_t kHeaderSize = 4;  // "XN" and L
constexpr std::size_t kFlagAndCheck = 3;
constexpr std::size_t kLongestRelayMessage = 254;

}  // namespace

uint16_t XnCheck(uint8_t flag, std::span<const uint8_t> message) {
  uint16_t c = Rol16(flag);
  for (uint8_t byte : message) c = Rol16(static_cast<uint16_t>(c + byte));
  return static_cast<uint16_t>(~c);
}

XnRelay::XnRelay(uint8_t flag, std::vector<uint8_t> relayMessage)
    : flag_(flag), relayMessage_(std::move(relayMessage)) {}

void XnRelay::Push(uint8_t byte, const Deliver& deliver) {
  buffer_.push_back(byte);
  while (!buffer_.empty()) {
    // Skip to the next "XN" whose length can be a frame's.
    const bool startsX = buffer_[0] == kX;
    const bool secondN = buffer_.size() < 2 || buffer_[1] == kN;
    std::size_t length = 0;
    if (buffer_.size() >= kHeaderSize) length = std::size_t{buffer_[2]} << 8 | buffer_[3];
    const bool lengthFits = buffer_.size() < kHeaderSize ||
                            (length >= kFlagAndCheck && length <= kFlagAndCheck + kLongestRelayMessage);
    if (startsX && secondN && lengthFits) {
      if (buffer_.size() < kHeaderSize || buffer_.size() < kHeaderSize + length) return;
      TakeFrame(deliver);
      buffer_.clear();
      return;
    }
    buffer_.erase(buffer_.begin());
  }
}

void XnRelay::TakeFrame(const Deliver& deliver) {
  if (std::equal(buffer_.begin(), buffer_.end(), relayMessage_.begin(), relayMessage_.end())) {
    through_ = true;
    return;
  }
  const std::span<const uint8_t> frame(buffer_);
  const uint8_t flag = frame[kHeaderSize];
  // Push lets no length below 3 through, so this count cannot wrap; it is 0 for an empty message.
  const std::span<const uint8_t> message = frame.subspan(kHeaderSize + 1, frame.size() - kHeaderSize - kFlagAndCheck);
  const uint16_t carried = static_cast<uint16_t>(frame[frame.size() - 2] << 8 | frame.back());
  if (!through_ || flag != flag_ || carried != XnCheck(flag, message)) {
    ++framesRefused_;
    return;
  }
  ++framesPassed_;
  // The span points into buffer_, which Push clears on return, so a receiver must copy what it
  // keeps.
  deliver(message);
}

}  // namespace isp::sim
