// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cycle's port step: the port dialog, unless a port is already chosen.

#include "cycle/tool.h"

namespace isp {

// True when a port name is set (already, or chosen now). False when the
// operator cancelled; UserStop is then set.
bool ChoosePort(Tool& tool);

// "&Direct connection" is offered only to the relay types, with the service marker.
bool DirectConnectionOffered(const Tool& tool);

// Copies the port dialog's RS-485 and direct-connection choices to the link.
void ApplyPortOptions(Tool& tool);

}  // namespace isp
