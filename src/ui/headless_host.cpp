// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/headless_host.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace isp {

HeadlessHost::HeadlessHost(uint32_t eventLookEveryMs) : eventLookEveryMs_(eventLookEveryMs) {
  SetEventHook([this] { LookForEvents(); });
}

void HeadlessHost::LookForEvents() {
  const uint32_t now = TickCount();
  // The unsigned difference stays right when the tick count wraps past zero.
  if (lookedOnce_ && now - lastLookMs_ < eventLookEveryMs_) return;
  lookedOnce_ = true;
  lastLookMs_ = now;
  ++eventLooks_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace isp
