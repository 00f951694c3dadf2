// SPDX-License-Identifier: GPL-2.0-or-later
// Frame receive: replies come in one byte at a time, through the decoder of
// the device family, into the receive ring; HID devices are served from the
// HID input buffer.

#include <algorithm>

#include "link/link.h"

namespace isp {
namespace {

// The HID read position at which the buffer counts as read out.
constexpr int32_t kHidReadLimit = 1023;

constexpr uint32_t kDrainQuietMs = 1000;
constexpr uint32_t kDrainDoneAtOrBelow = 199;
// A boot loader that gave up on a command still sends at most the rest of one
// reply: 255 bytes take 0.53 s even at 4800 bit/s, the slowest line a boot
// loader talks on. A line still busy after five seconds is not finishing a
// reply, it is flooded; the drain ends the cycle instead of waiting for ever.
constexpr uint32_t kDrainLongestMs = 5000;
// Forgetting what was received takes at most this many bytes, so that a line
// that never stops sending cannot hold it.
constexpr uint32_t kMostBytesForgotten = 65536;

}  // namespace

bool Link::ReceiveByte(uint8_t& b) {
  const Framing framing = Row().framing;
  if (framing == Framing::HidFramed || framing == Framing::HidPlain) return ReceiveHidByte(b);

  uint8_t x = 0;
  if (RSread(x)) decoder_.Feed(framing, x);
  if (!decoder_.Take(b)) return false;
  ++bytesTaken_;
  return true;
}

bool Link::ReceiveByteInStep(uint8_t& b) {
  if (takenInStep_ >= kInputQueueSize || !ReceiveByte(b)) return false;
  ++takenInStep_;
  return true;
}

void Link::ForgetReceived() {
  // What reached the port since its last read counts too, wait or no wait.
  portDrained_ = false;
  uint8_t discarded = 0;
  for (uint32_t i = 0; i < kMostBytesForgotten && InputWaiting(); ++i) ReceiveByte(discarded);
}

bool Link::ReceiveHidByte(uint8_t& b) {
  if (hidAvailable_ <= 0) return false;
  --hidAvailable_;
  ++bytesTaken_;
  if (hidReadPosition_ < 0 || hidReadPosition_ >= kHidReadLimit) return false;
  b = hidInput_[static_cast<std::size_t>(hidReadPosition_++)];
  return true;
}

void Link::DeliverHidInput(std::span<const uint8_t> bytes, int32_t bytesAvailable) {
  const std::size_t count = std::min(bytes.size(), hidInput_.size());
  std::copy_n(bytes.begin(), count, hidInput_.begin());
  hidReadPosition_ = 0;
  hidAvailable_ = bytesAvailable;
}

bool Link::DrainInput() {
  // A line already given up on is not waited for again.
  bool quiet = state_.GaveUp == DeviceLost::No;
  const uint32_t start = host_.TickCount();
  state_.Countdown = kDrainQuietMs;
  while (quiet) {
    PumpStep();
    // Everything waiting at once: a busy line costs one pump step per burst,
    // not one per byte.
    bool arrived = false;
    uint8_t discarded = 0;
    for (std::size_t i = 0; i < kInputQueueSize && RSread(discarded); ++i) arrived = true;
    if (arrived) {
      state_.Countdown = kDrainQuietMs;
      if (host_.TickCount() - start >= kDrainLongestMs) {
        state_.GaveUp = DeviceLost::NeverQuiet;
        state_.StopRequest = true;
        quiet = false;
      }
    }
    if (state_.StopRequest || state_.Countdown <= kDrainDoneAtOrBelow) break;
  }

  decoder_.Reset();
  hidAvailable_ = 0;
  return quiet;
}

}  // namespace isp
