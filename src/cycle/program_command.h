// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Program command: tries the packages of the set one after the other
// until one fits the connected device, then gives the commands back and, in
// the automatic modes, asks for the end of the program.

#include "cycle/tool.h"

namespace isp {

// The Program button, Ctrl+P, and the automatic run of the command line.
void IprogramClick(Tool& tool);

}  // namespace isp
