// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/cycle_sets.h"

#include "devices/device_types.h"

namespace isp {

bool IsSelfRestart(uint16_t effectiveType) { return TraitsFor(effectiveType).Has(kSelfRestart); }

bool IsBusModule(uint16_t effectiveType) { return TraitsFor(effectiveType).Has(kBusExpander); }

}  // namespace isp
