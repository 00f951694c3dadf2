// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/operator_start.h"

namespace isp::sim {

void OperatorStart::Start() {
  const uint64_t session = ++session_;
  context_.output.After(context_.options.timing.serviceStartUs, [this, session] {
    if (session != session_) return;
    context_.EnterAfterEntry(context_.output.Settings().baud, 0);
  });
}

}  // namespace isp::sim
