// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/usb_presence.h"

namespace isp::sim {

namespace {

// The tool reads the last answer before the device drops off the bus.
constexpr uint64_t kLastAnswerReadUs = 100'000;

}  // namespace

void UsbPresence::Reenumerate() {
  const uint64_t generation = ++generation_;
  output_.After(
      kLastAnswerReadUs,
      [this, generation] {
        if (generation != generation_) return;
        away_ = true;
        ++reenumerations_;
        line_.Vanish();
        if (!options_.portComesBack) return;
        output_.After(options_.timing.reenumerationUs, [this, generation] {
          if (generation != generation_) return;
          away_ = false;
          line_.Reappear();
        });
      },
      true);
}

}  // namespace isp::sim
