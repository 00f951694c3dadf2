#pragma once
// A port that hands a reply over in pieces (a plain UART, a pseudo-terminal)
// wakes the program once per piece. There each later reply of the page
// compare is slept through for its wire time before the program looks.
#include <bit>
#include <cstdint>

namespace isp {

class ReplyPacing {
 public:
  bool On() const { return on_; }

  // What one reply cost: the waits from its request to its last byte. A reply
  // that needed more than one wake-up turns the pacing on. Once on, a paced
  // reply that still needed more missed: the look after the sleep found it
  // incomplete. Where most of the recent paced replies miss (a device slow to
  // answer, a USB adapter's blocks), looking at once is cheaper, and the pass
  // goes back to it. A burst of late replies (a busy machine) does not end it.
  void Learn(uint64_t waits) {
    if (!on_) {
      on_ = waits > 1 && !givenUp_;
      return;
    }
    recentMisses_ = static_cast<uint16_t>(recentMisses_ << 1 | (waits > 1 ? 1u : 0u));
    if (std::popcount(recentMisses_) >= kMissesToGiveUp) {
      on_ = false;
      givenUp_ = true;
    }
  }

 private:
  // Of the last 16 paced replies, one bit each.
  static constexpr int kMissesToGiveUp = 9;
  bool on_ = false;
  bool givenUp_ = false;
  uint16_t recentMisses_ = 0;
};

}  // namespace isp
