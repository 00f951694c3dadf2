// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/hid_channel.h"

#include <algorithm>

namespace isp {
namespace {

// The read position at which the buffer counts as read out.
constexpr int32_t kHidReadLimit = 1023;

}  // namespace

void HidChannel::Send(std::span<const uint8_t> command) {
  available_ = 0;
  if (sender_) sender_(command);
}

void HidChannel::Deliver(std::span<const uint8_t> bytes, int32_t bytesAvailable) {
  const std::size_t count = std::min(bytes.size(), input_.size());
  std::copy_n(bytes.begin(), count, input_.begin());
  readPosition_ = 0;
  available_ = bytesAvailable;
}

bool HidChannel::Take(uint8_t& b) {
  --available_;
  if (readPosition_ < 0 || readPosition_ >= kHidReadLimit) return false;
  b = input_[static_cast<std::size_t>(readPosition_++)];
  return true;
}

}  // namespace isp
