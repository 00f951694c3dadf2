// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status line of a port that did not open: the port and why (missing,
// busy and held by whom, permission denied and the group to join, not a
// terminal), so that the operator can act on it.

namespace isp {

struct Cycle;

void ReportPortProblem(Cycle& cycle);

}  // namespace isp
