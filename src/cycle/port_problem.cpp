// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/port_problem.h"

#include <string>

#include "cycle/cycle.h"

namespace isp {

void ReportPortProblem(Cycle& cycle) {
  const std::string& port = cycle.GetLink().SelectedPort();
  const std::string reason = cycle.GetLink().PortProblem();
  StatusSink& status = cycle.Status();
  status.Add((port.empty() ? std::string("No port") : port) + " cannot be opened");
  status.Status(reason.empty() ? "failed" : reason, 0, kAttrError);
}

}  // namespace isp
