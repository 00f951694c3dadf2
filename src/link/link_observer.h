// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the link tells a watcher that wants to know why a run is slow or
// fails: the key exchanges, the repeats of a command and the waits that ran
// out. It never hands over the bytes of a key or a shared message.

#include <string_view>

namespace isp {

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // One round of the key exchange ended, acknowledged or not (1-based).
  virtual void KeyExchanged(int round, bool acknowledged) { (void)round, (void)acknowledged; }
  // A command goes out again: `attempt` is 2 for the first repeat.
  virtual void Retried(std::string_view what, int attempt) { (void)what, (void)attempt; }
  // A wait ran out: what it waited for, in words.
  virtual void TimedOut(std::string_view awaited) { (void)awaited; }
};

}  // namespace isp
