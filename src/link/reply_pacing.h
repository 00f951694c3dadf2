// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A port that hands a reply over in pieces (a plain UART, a pseudo-terminal)
// wakes the program once per piece. There each later reply of the page
// compare is slept through for its wire time before the program looks.
#include <algorithm>
#include <bit>
#include <cstdint>

namespace isp {

class ReplyPacing {
 public:
  bool On() const { return on_; }
  // How much later than its wire time a reply is looked for. Replies come a
  // little after it (the device's turnaround, the driver handing the bytes
  // on); this follows what the recent replies needed.
  uint32_t LateUs() const { return lateUs_; }

  // What one reply cost: the waits from its request to its last byte. A reply
  // that needed more than one wake-up turns the pacing on. Once on, a paced
  // reply that still needed more missed: the look after the sleep found it
  // incomplete, and the next sleeps are longer. Replies that came in time
  // shorten them again, so a reply is seldom waited for after it came. Where
  // most of the recent paced replies miss (a device far slower than the wire,
  // a USB adapter's blocks), looking at once is cheaper, and the pass goes
  // back to it. A burst of late replies (a busy machine) does not end it.
  void Learn(uint64_t waits) {
    if (!on_) {
      on_ = waits > 1 && !givenUp_;
      return;
    }
    const bool missed = waits > 1;
    recentMisses_ = static_cast<uint16_t>(recentMisses_ << 1 | (missed ? 1u : 0u));
    if (std::popcount(recentMisses_) >= kMissesToGiveUp) {
      on_ = false;
      givenUp_ = true;
      return;
    }
    if (missed) {
      // From the third miss in a row each step doubles: a device that always
      // answers some time after the wire is caught up with in a few replies,
      // and two late replies now and then do not push the look far out.
      // A run of misses ends the pacing before it reaches the give-up count,
      // so the shift stays small; the bound caps the sum.
      const int missesInARow = std::countr_one(recentMisses_);
      const uint32_t step = kLaterAfterMissUs << std::max(0, missesInARow - 2);
      lateUs_ = std::min(lateUs_ + step, kLatestUs);
      hitsInARow_ = 0;
      return;
    }
    if (++hitsInARow_ == kHitsBeforeSooner) {
      lateUs_ -= std::min(lateUs_, kSoonerAfterHitsUs);
      hitsInARow_ = 0;
    }
  }

 private:
  // Of the last 16 paced replies, one bit each.
  static constexpr int kMissesToGiveUp = 12;
  // Where the lateness holds steady, about one paced reply in five misses: a
  // miss costs a wake-up, a look made later than needed costs every page its
  // time.
  static constexpr uint32_t kLaterAfterMissUs = 20;
  static constexpr uint32_t kSoonerAfterHitsUs = 10;
  static constexpr int kHitsBeforeSooner = 2;
  static constexpr uint32_t kLatestUs = 2000;
  bool on_ = false;
  bool givenUp_ = false;
  uint16_t recentMisses_ = 0;
  uint32_t lateUs_ = 0;
  int hitsInARow_ = 0;
};

}  // namespace isp
