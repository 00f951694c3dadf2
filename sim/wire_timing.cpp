// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/wire_timing.h"

#include <algorithm>

namespace isp::sim {

uint32_t BitsPerByte(Parity parity) { return parity == Parity::None ? 10 : 11; }

uint64_t BitsTimeUs(uint64_t bits, uint32_t baud) {
  // A rate of 0 cannot be heard; treat it as the slowest line, not a fault.
  const uint64_t rate = std::max<uint32_t>(baud, 1);
  // Adding rate - 1 rounds up: 10 bits at 9600 baud give 10009599 / 9600 = 1042.
  return (bits * 1'000'000 + rate - 1) / rate;
}

uint64_t WirePacer::Queue(uint64_t readyUs, SerialSettings settings) {
  // A new baud rate needs a new train, as one rate converts all its bits.
  const bool continuesTrain = readyUs <= busyUntilUs_ && settings.baud == trainBaud_ && trainBits_ > 0;
  if (!continuesTrain) {
    trainStartUs_ = std::max(readyUs, busyUntilUs_);
    trainBits_ = 0;
    trainBaud_ = settings.baud;
  }
  trainBits_ += BitsPerByte(settings.parity);
  busyUntilUs_ = trainStartUs_ + BitsTimeUs(trainBits_, trainBaud_);
  return busyUntilUs_;
}

uint64_t WirePacer::ReplyReadyUs(uint64_t nowUs, uint64_t turnaroundUs) const {
  return IdleAt(nowUs) ? nowUs + turnaroundUs : nowUs;
}

}  // namespace isp::sim
