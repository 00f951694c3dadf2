// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/expander_loop.h"

#include <algorithm>
#include <string>

#include "common/status_grid.h"
#include "common/text_format.h"
#include "packages/device_catalogue.h"
#include "packages/package_loader.h"
#include "procedures/expander_discovery.h"

namespace isp {
namespace {

constexpr uint16_t kLastBusAddress = static_cast<uint16_t>(kExpanderAddressCount - 1);
constexpr uint16_t kNoExpanderLoop = 65535;

bool Checked(const CycleState& state, uint16_t address) {
  // An address that has no line in the choice counts as unchecked.
  for (const ExpanderChoiceLine& line : state.ExpanderChoice) {
    if (line.busAddress == address && line.checked) return true;
  }
  return false;
}

std::string TypeName(const CycleState& state, uint16_t address) {
  // The address indexes the table directly, so it must not exceed kLastBusAddress.
  return std::string(CatalogueLookup(state.ExpanderTable[address].typeOrState).label);
}

// The search clears every result; an address the run never came to keeps it.
constexpr uint32_t kNotTried = 0;

std::string_view ResultWords(uint32_t result) {
  if (result == kExitSame) return "the same";
  if (result == kExitUpdated) return "updated";
  if (result == kNotTried) return "not tried";
  return "error, not updated";
}

// The set carries nothing for the type this expander reported: the run ends
// here. An automatic run still sums up for its script, the expander as not
// updated and those after it as not tried.
Outcome NoPackageForExpander(Cycle& cycle, uint16_t type, uint16_t packageIndex) {
  CycleState& state = cycle.State();
  cycle.Status().Add("");
  cycle.Status().Status("no package for " + std::string(CatalogueLookup(type).label), 0, kAttrError);
  if (state.AutoMode && ExpanderLoopUnderWay(state)) {
    // The set was not run through in search of a device: the pass's package stands.
    state.PackageIndex = packageIndex;
    state.ExpanderTable[state.ExpanderIndex].updateResult = kExitNotUpdated;
    ShowBusSummary(cycle);
    state.ExpanderIndex = kNoExpanderLoop;  // the bus is done: nothing goes on with the next one
  }
  state.Countdown = 0;  // the reason stays the last line's result
  return Outcome::Abort;
}

}  // namespace

bool ExpanderLoopUnderWay(const CycleState& state) { return state.ExpanderIndex <= kLastBusAddress; }

Outcome ExpanderEntry(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  link.RSinit(kBaud38400, 'N');
  if (!ExpanderLoopUnderWay(state)) {
    DiscoverExpanders(link, cycle.tool.ctx.op, cycle.tool.ctx.packageSet);
    if (state.StopRequest) return Outcome::Continue;  // the step after the entry ends the cycle
    state.ExpanderIndex = 0;
  }
  // The test starts at the current index itself: at 3 with 2 and 5 checked, it passes 3 and 4 and
  // stops at 5.
  while (state.ExpanderIndex <= kLastBusAddress && !Checked(state, state.ExpanderIndex)) {
    ++state.ExpanderIndex;
  }
  if (state.ExpanderIndex > kLastBusAddress) {
    // Pulled back to the last valid address so that ExpanderLoopUnderWay stays true; left one
    // higher, the next entry would search the bus again.
    state.ExpanderIndex = kLastBusAddress;
    return Outcome::Next;
  }
  state.BusAddress = state.ExpanderIndex;
  return Outcome::Continue;
}

void ShowExpanderLine(Cycle& cycle) {
  const CycleState& state = cycle.State();
  const uint16_t address = state.BusAddress;
  // Longer than any panel's line, so that it fills its line from the first
  // column: a heading over the expander's steps, not a result.
  std::string heading = "0x" + HexText(address, 4) + ": " + TypeName(state, address);
  heading.resize(std::max(heading.size(), kMaxPanelText), ' ');
  cycle.Status().Add("");
  cycle.Status().Status(heading, 0, kAttrBold);
}

Outcome LoadExpanderPackage(Cycle& cycle) {
  IspContext& ctx = cycle.tool.ctx;
  CycleState& state = ctx.state;
  const uint16_t wanted = state.ModuleDeviceType;
  const uint16_t passPackage = state.PackageIndex;
  state.PackageIndex = 0;
  do {
    ++state.PackageIndex;
    PackageContext packages = ctx.Packages();
    if (OpenFile(packages) == LoadOutcome::EndProgram) return Outcome::Abort;
    if (state.PackageIndex == 0) return NoPackageForExpander(cycle, wanted, passPackage);
  } while (state.DeviceType != wanted);
  return Outcome::Continue;
}

void ShowBusSummary(Cycle& cycle) {
  CycleState& state = cycle.State();
  std::string good;
  std::string bad;
  for (const ExpanderChoiceLine& line : state.ExpanderChoice) {
    if (!line.checked) continue;
    const uint16_t address = line.busAddress;
    const uint32_t result = state.ExpanderTable[address].updateResult;
    const std::string_view words = ResultWords(result);
    // The two halves give four digits: address 5 becomes "0x0005".
    const std::string name = "0x" + HexText(address >> 8, 2) + HexText(address & 0xFF, 2) + ": " +
                             TypeName(state, address);
    // An expander that already held the same program counts as a success.
    const bool fine = result == kExitSame || result == kExitUpdated;
    (fine ? good : bad) += name + " - " + std::string(words) + "\r\n";
    cycle.Status().Add(name);
    cycle.Status().Status(words, 0, fine ? kAttrSuccess : kAttrError);
  }
  // An automatic run shows no message boxes; its results stay in the status lines and the exit
  // code.
  if (!state.AutoMode) {
    if (!bad.empty()) cycle.tool.ctx.op.ShowMessage(bad, MessageIcon::Error);
    if (!good.empty()) cycle.tool.ctx.op.ShowMessage(good, MessageIcon::Information);
  }
  // The bus is done: an automatic run ends here (the pass that found no
  // expander left cleared the request of the last update).
  if (state.AutoMode) state.TerminateAfterRun = true;
  // Success needs at least one good result and no bad one, so a bus without checked addresses ends
  // as not updated.
  state.ExitCode = bad.empty() && !good.empty() ? ExitCodeWithRegion(kExitUpdated, state.RegionCode)
                                                : kExitNotUpdated;
}

}  // namespace isp
