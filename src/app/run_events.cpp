// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/run_events.h"

#include "state/cycle_state.h"

namespace isp {

std::string_view ExitMeaning(int32_t exitCode) {
  // Codes that differ only in the region byte get the same words. An unlisted class falls to the
  // default, and the returned views stay valid because they point at literals.
  switch (ExitResultClass(exitCode)) {
    case kExitNoResult: return "no programming cycle has produced a result";
    case kExitNoPackage: return "no firmware package is loaded";
    case kExitPortFailed: return "the port could not be opened";
    case kExitNoIsp: return "the device did not enter ISP mode";
    case kExitNotUpdated: return "the device was reached but not brought up to date";
    case kExitSame: return "the device already holds this program";
    case kExitUpdated: return "written and verified";
    default: return "unknown result";
  }
}

}  // namespace isp
