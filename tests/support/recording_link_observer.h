// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the link told its watcher, one text per event.

#include <string>
#include <string_view>
#include <vector>

#include "link/link_observer.h"

namespace isp::test {

class RecordingLinkObserver : public LinkObserver {
 public:
  void KeyExchanged(int round, bool acknowledged) override {
    events.push_back("key " + std::to_string(round) + (acknowledged ? " ack" : " none"));
  }
  void Retried(std::string_view what, int attempt) override {
    events.push_back("attempt " + std::to_string(attempt) + " for " + std::string(what));
  }
  void TimedOut(std::string_view awaited) override { events.push_back("time-out " + std::string(awaited)); }
  std::vector<std::string> events;
};

}  // namespace isp::test
