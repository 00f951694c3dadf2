// SPDX-License-Identifier: GPL-2.0-or-later
// Frame receive: replies come in one byte at a time, through the decoder of
// the device family, into the receive ring; HID devices are served from the
// HID input buffer.


#include "link/link.h"

namespace isp {
namespace {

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
  pump_.NoteTaken();
  return true;
}

bool Link::ReceiveByteInStep(uint8_t& b) {
  if (!pump_.MayTakeInStep() || !ReceiveByte(b)) return false;
  pump_.NoteTakenInStep();
  return true;
}

void Link::ForgetReceived() {
  // What reached the port since its last read counts too, wait or no wait.
  port_.LookAgain();
  uint8_t discarded = 0;
  for (uint32_t i = 0; i < kMostBytesForgotten && InputWaiting(); ++i) ReceiveByte(discarded);
}

bool Link::ReceiveHidByte(uint8_t& b) {
  if (!hid_.HasInput()) return false;
  pump_.NoteTaken();
  return hid_.Take(b);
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
  hid_.Discard();
  return quiet;
}

}  // namespace isp
