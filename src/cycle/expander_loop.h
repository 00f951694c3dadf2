// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The expanders of one bus, updated one address after the other: the entry
// that finds the next checked address (running the bus search on the first
// pass), the expander's line and package in the identification, and the
// summary after the last one.

#include "cycle/cycle.h"

namespace isp {

// An expander iteration is under way (the bus search has run in this cycle).
bool ExpanderLoopUnderWay(const CycleState& state);

// The entry of a bus expander: the port at 38400, the bus search on the first
// pass, then the next checked address at or after ExpanderIndex. Next when
// none is left.
Outcome ExpanderEntry(Cycle& cycle);

// The identification's line naming the addressed expander.
void ShowExpanderLine(Cycle& cycle);

// Loads the package of the device type the expander reported; Abort when the
// set holds none.
Outcome LoadExpanderPackage(Cycle& cycle);

// After the last expander: one line per checked address, its result in
// words, and the exit code of the whole bus.
void ShowBusSummary(Cycle& cycle);

}  // namespace isp
