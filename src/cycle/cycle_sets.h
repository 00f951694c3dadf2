#pragma once
// The device type sets that choose the routes of the cycle. Each is a plain
// membership test over ranges of type codes.

#include <cstdint>
#include <span>

#include "common/type_ranges.h"

namespace isp {

using TypeSet = std::span<const TypeRange>;

extern const TypeSet kSelfRestartTypes;      // restart mode always (199 by its effective type too)
extern const TypeSet kFullAutoRestartTypes;  // restart mode under FULLAUTO
extern const TypeSet kSlowModeTypes;         // "&Slow mode" is offered
extern const TypeSet kTypeReportingTypes;    // the ISP module must report a device type
extern const TypeSet kRerunTypes;            // finish their update after the restart
extern const TypeSet kNoVerifyTypes;         // the verify step is skipped
extern const TypeSet kBusExpanderTypes;      // expanders updated one address after the other
extern const TypeSet kDefaultRestoreTypes;   // default settings may be restored

inline bool IsIn(TypeSet set, uint16_t type) { return InRanges(set, type); }

// Restart mode always: the set, and every type whose effective type is 199.
bool IsSelfRestart(uint16_t deviceType, uint16_t effectiveType);

// Expanders of a bus: types 193-198 and 200-207, or 199 by its effective type.
bool IsBusModule(uint16_t deviceType, uint16_t effectiveType);

}  // namespace isp
