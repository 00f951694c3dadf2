// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Hands what the link tells to each watcher in turn (the verbose notes, the
// failure sentence).

#include <string_view>
#include <vector>

#include "link/link_observer.h"

namespace isp {

class LinkEventHub : public LinkObserver {
 public:
  void Attach(LinkObserver* observer) {
    if (observer != nullptr) observers_.push_back(observer);
  }
  void KeyExchanged(int round, bool acknowledged) override {
    for (LinkObserver* o : observers_) o->KeyExchanged(round, acknowledged);
  }
  void Retried(std::string_view what, int attempt) override {
    for (LinkObserver* o : observers_) o->Retried(what, attempt);
  }
  void TimedOut(std::string_view awaited) override {
    for (LinkObserver* o : observers_) o->TimedOut(awaited);
  }

 private:
  std::vector<LinkObserver*> observers_;
};

}  // namespace isp
