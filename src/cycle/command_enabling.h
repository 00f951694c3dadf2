// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which operator commands the main window offers: taken away before work
// starts, given back after it ends.

#include "cycle/tool.h"

namespace isp {

// `stopToo`: Stop is taken away as well and the window takes no input.
void AllDisable(Tool& tool, bool stopToo);

// Gives the commands back. Forgets the chosen port unless the last cycle
// reached the device (result 4, 5 or 6) and the operator did not stop it.
void AllEnable(Tool& tool, bool bringToFront);

}  // namespace isp
