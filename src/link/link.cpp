// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/link.h"

namespace isp {

Link::Link(CycleState& state, Host& host, SerialDevice& serial, Operator& op,
           StatusSink& status, const SharedValues& values, const PackageSet& packages)
    : state_(state),
      host_(host),
      op_(op),
      status_(status),
      values_(values),
      packages_(packages),
      port_(serial),
      pump_(state, host),
      ends_(state, host, status) {}

}  // namespace isp
