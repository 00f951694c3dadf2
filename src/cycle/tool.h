// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The running tool as the cycle sees it: the long-lived context, the one link,
// the host and the status panel, and the permission service.

#include <functional>

#include "cycle/isp_context.h"
#include "host/host.h"
#include "host/status_sink.h"
#include "link/link.h"
#include "net/permission.h"

namespace isp {
class HidLink;
}

namespace isp {

struct Tool {
  IspContext& ctx;
  Link& link;
  Host& host;
  StatusSink& status;
  PermissionService& permission;
  HidLink* hid = nullptr;  // the USB HID link; none where no bus is wired
  // Told when a Program command begins and when it has ended (the history).
  std::function<void()> programStarted{};
  std::function<void()> programEnded{};

  CycleState& State() { return ctx.state; }
};

}  // namespace isp
