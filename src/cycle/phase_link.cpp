// SPDX-License-Identifier: GPL-2.0-or-later
// The phases before ISP entry: the link, the program choice, the package of
// the pass, the pass set-up with the card address, and the port with the
// operator's instruction.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cycle/choose_port.h"
#include "cycle/cycle.h"
#include "cycle/port_problem.h"
#include "cycle/hid_phases.h"
#include "packages/package_loader.h"

namespace isp {
namespace {

constexpr std::string_view kChooseProgramTitle = "Choose program";
constexpr std::string_view kChooseProgramInfo =
    "File contains several programs. Please choose program to use.";
constexpr std::string_view kChooseCardTitle = "Choose card address";
constexpr uint8_t kHighestCardAddress = 15;
constexpr std::string_view kPowerCycleLine = "Power off and next power on the device";
constexpr std::string_view kNamesNoDevice = " names no device: an operator must choose it";

// Companion sets whose packages are one product: no program choice for them.
struct CompleteSet {
  std::size_t lines;
  std::array<uint16_t, 5> types;
  // How many of the five entries are in use; the rest are zero and must not be looked up as types.
  std::size_t count;
};
constexpr std::array<CompleteSet, 4> kCompleteSets = {{
    {5, {146, 152, 147, 148, 153}, 5},
    {2, {131, 154}, 2},
    {2, {157, 158}, 2},
    {2, {105, 100}, 2},
}};

bool IsCompleteCompanionSet(const PackageSet& set) {
  return std::any_of(kCompleteSets.begin(), kCompleteSets.end(), [&set](const CompleteSet& c) {
    // Both must hold: the list has exactly the expected number of lines and every type of the set
    // is flagged. One more program in the list brings the choice back.
    return set.PackageList.size() == c.lines &&
           set.AllFlags(std::span<const uint16_t>(c.types.data(), c.count));
  });
}

// Outside restart mode: the service functions that start the boot loader.
std::string_view HintLine(ServiceHint hint) {
  switch (hint) {
    case ServiceHint::Functions11To15:
      return "Enter service mode and run service functions  11, 12, 13, 15  in this order";
    case ServiceHint::Function244: return "Enter service mode and run service function 244";
    case ServiceHint::PowerCycle: return kPowerCycleLine;
    case ServiceHint::Function09: return "Enter service mode and run service function 09";
    case ServiceHint::None: break;
  }
  return {};
}

void ShowInstruction(Cycle& cycle) {
  const CycleState& state = cycle.State();
  StatusSink& status = cycle.Status();
  const DeviceTypeRow& row = cycle.Row();
  // In restart mode, anything after the first wait is announced as a restart. On the first wait a
  // row with no restart line shows nothing.
  if (state.RestartMode) {
    if (!state.FirstWait) {
      status.Add("Restarting");
    } else if (row.restartLine == RestartLine::PowerCycle) {
      status.Add(kPowerCycleLine);
    } else if (row.restartLine == RestartLine::WaitingForIsp) {
      status.Add("Waiting for ISP mode");
    }
    return;
  }
  // The hint goes first because it tells the operator what to do before the ISP start is
  // announced.
  if (row.hint != ServiceHint::None) status.Add(HintLine(row.hint));
  status.Add(row.startLine.empty() ? "Starting ISP mode" : row.startLine);
}

}  // namespace

Outcome LinkSelection(Cycle& cycle) {
  Tool& tool = cycle.tool;
  if (cycle.Row().IsHid()) {
    const Outcome outcome = SelectHidDevice(cycle);
    if (outcome != Outcome::Continue) return outcome;
  } else {
    if (!ChoosePort(tool)) return Outcome::Abort;
    tool.ctx.controls.SetPortPanel(" " + tool.link.SelectedPort());
  }
  // A hidden "&Direct connection" is never in force.
  if (!DirectConnectionOffered(tool)) tool.ctx.portOptions.directConnection = false;
  // Must follow the correction above, so that a direct connection that is not offered is not
  // applied.
  ApplyPortOptions(tool);
  return Outcome::Continue;
}

Outcome ProgramChoice(Cycle& cycle) {
  IspContext& ctx = cycle.tool.ctx;
  CycleState& state = ctx.state;
  // Set before the choice is considered, since restart mode is one of the reasons to offer it.
  state.RestartMode = ctx.portOptions.restart || state.SecondPass;
  PackageSet& set = ctx.packageSet;
  const bool offered = set.PackageList.size() > 1 && !IsCompleteCompanionSet(set);
  // A choice already made, or a second pass, is not asked about again, so the program stays the
  // same through the passes.
  const bool shown = offered && (state.RestartMode || ctx.controls.ManualProgramSelect()) &&
                     !state.SecondPass && state.ChosenPackage == 0;
  // An automatic run asks nobody: the packages are tried in turn.
  if (!shown || state.AutoMode) return Outcome::Continue;
  ListChoice choice;
  // OK without a selected line asks again; only cancelling leaves with Abort.
  do {
    choice = ctx.op.ChooseFromList(kChooseProgramTitle, kChooseProgramInfo, set.PackageList);
    if (!choice.ok) return Outcome::Abort;
  } while (!choice.index);
  // Stored from 1, because 0 means that nothing was chosen: the first line gives 1.
  state.ChosenPackage = static_cast<int16_t>(*choice.index + 1);
  ctx.controls.SetInfoButtonVisible(false);
  set.SeveralPrograms = false;
  return Outcome::Continue;
}

Outcome LoadPassPackage(Cycle& cycle) {
  IspContext& ctx = cycle.tool.ctx;
  CycleState& state = ctx.state;
  if (state.ChosenPackage != 0) state.PackageIndex = static_cast<uint16_t>(state.ChosenPackage);
  if (cycle.locals.LoadPackageFirst) {
    PackageContext packages = ctx.Packages();
    if (OpenFile(packages) == LoadOutcome::EndProgram) {
      RequestTermination(cycle);
      return Outcome::Abort;
    }
    if (state.PackageIndex == 0) return Outcome::Abort;
  }
  if (ctx.loader.LoadedFile.empty() || state.DeviceType == 0) {
    // The package names no device and nobody could choose one for it.
    if (state.AutoMode && state.DeviceType == 0 && cycle.locals.LoadPackageFirst) {
      cycle.Status().Add("");
      cycle.Status().Status("package " + std::to_string(state.PackageIndex) + std::string(kNamesNoDevice), 0,
                          kAttrError);
    }
    state.ExitCode = kExitNoPackage;
    if (state.FullAuto) RequestTermination(cycle);
    return Outcome::Abort;
  }
  return Outcome::Continue;
}

Outcome PassSetup(Cycle& cycle) {
  Tool& tool = cycle.tool;
  CycleState& state = cycle.State();
  state.TerminateAfterRun = false;
  cycle.locals.ProgrammingStarted = false;
  // Puts the tick count in the upper half and a random number in the lower 16 bits.
  state.PassRandom = (tool.host.TickCount() << 16) | tool.host.Random(65535);
  if (cycle.Row().Has(kImageMark)) {
    // The image carries a fresh mark in the last four bytes of its first 16 KB.
    const uint8_t r1 = static_cast<uint8_t>(tool.host.Random(256));
    // Random(228) gives 0 to 227, so the value lies between 28 and 255 and fits a byte.
    const uint8_t r2 = static_cast<uint8_t>(28 + tool.host.Random(228));
    // Two bytes are followed by their complements: 5A 1C becomes 5A 1C A5 E3 in hexadecimal.
    state.ImageMark = {r1, r2, static_cast<uint8_t>(~r1), static_cast<uint8_t>(~r2)};
    // Writes offsets 16380 to 16383, so the image buffer must hold at least 16 KB.
    std::copy(state.ImageMark.begin(), state.ImageMark.end(), tool.ctx.image.data() + 16384 - 4);
  }
  const DeviceTypeRow& row = cycle.Row();
  // Both rules must come before the address question, which restart mode skips.
  if (state.FullAuto && row.Has(kFullAutoRestart)) state.RestartMode = true;
  if (row.Has(kSelfRestart)) state.RestartMode = true;

  // Cards on an address bus are asked for their address outside restart mode.
  if (row.Has(kAddressCard) && !state.RestartMode) {
    std::vector<std::string> items = {"auto"};
    for (int a = 0; a <= kHighestCardAddress; ++a) items.push_back(std::to_string(a));
    const std::size_t preselected =
        state.CardAddress > kHighestCardAddress ? 0 : state.CardAddress + 1u;
    // An automatic run takes the preselected line, as the operator would by OK.
    ListChoice choice{true, preselected};
    while (!state.AutoMode) {
      choice = tool.ctx.op.ChooseCardAddress(kChooseCardTitle, items, preselected);
      if (!choice.ok) return Outcome::Abort;
      // OK without a valid line asks again, so the index read below is in range.
      if (choice.index && *choice.index < items.size()) break;
    }
    state.CardAddress =
        *choice.index == 0 ? kAutomaticCardAddress : static_cast<uint16_t>(*choice.index - 1);
  }
  // Also runs when the question was skipped, so a restart goes on with the address chosen earlier.
  state.BusAddress = state.CardAddress;
  return Outcome::Continue;
}

Outcome OpenPortAndInstruct(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (!cycle.Row().IsHid()) {
    if (!cycle.GetLink().RSinit(kBaud115200, 'N')) {
      ReportPortProblem(cycle);
      state.ExitCode = kExitPortFailed;
      if (state.FullAuto) RequestTermination(cycle);
      return Outcome::Abort;
    }
  }
  // A USB device has no port to open, yet its operator is told too (type
  // 100's line, the USB types' restart lines).
  ShowInstruction(cycle);
  cycle.locals.EntryAttempts = 0;
  return Outcome::Continue;
}

}  // namespace isp
