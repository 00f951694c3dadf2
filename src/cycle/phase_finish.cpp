// SPDX-License-Identifier: GPL-2.0-or-later
// Completion: the device leaves ISP mode and restarts; then the success
// message, the default settings and the serial numbers; then the pass is
// concluded with its exit code.

#include <array>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "cycle/expander_loop.h"
#include "cycle/hid_phases.h"
#include "cycle/serial_number.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr std::string_view kSuccess = "program successfully updated";
constexpr uint32_t kRestartSettleMs = 400;

void ShowSuccess(Cycle& cycle) {
  cycle.Status().Add("");
  cycle.Status().Status(kSuccess, 0, kAttrSuccess);
}

// Four distinct lowercase letters the operator must type to confirm.
std::string ConfirmationText(Host& host) {
  std::string text;
  while (text.size() < 4) {
    const char c = static_cast<char>('a' + host.Random(26));
    if (text.find(c) == std::string::npos) text.push_back(c);
  }
  return text;
}

void RestoreDefaultSettings(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (!cycle.Row().Has(kRestoresDefaults)) return;
  if (state.FileVersion.size() < 6 || state.FileVersion.substr(4, 2) < "09") return;
  if (!state.RestoreDefaults && !state.AutoMode) {
    cycle.tool.ctx.controls.BringToFront();
    const std::string letters = ConfirmationText(cycle.tool.host);
    const std::string prompt =
        "Restore default settings ?  If yes, enter the following text (4 chars): " + letters + ".";
    while (true) {
      const std::optional<std::string> typed =
          cycle.tool.ctx.op.InputText("Restoring default settings", prompt, "");
      if (!typed) break;
      if (*typed == letters) {
        state.RestoreDefaults = true;
        break;
      }
    }
  }
  if (!state.RestoreDefaults) return;
  cycle.Status().Add("Restoring default settings");
  const bool ok = cycle.GetLink().RestoreDefaultsExchange();
  cycle.Status().Status(ok ? "ok" : "ERROR", 0, ok ? 0 : kAttrError);
  PumpFor(cycle.GetLink(), cycle.tool.host, 250);
  state.RestoreDefaults = false;
}

void ConcludePass(Cycle& cycle) {
  CycleState& state = cycle.State();
  const int result = ExitResultClass(state.ExitCode);
  if (result != kExitSame && cycle.locals.Verified) {
    state.ExitCode = ExitCodeWithRegion(kExitUpdated, state.RegionCode);
  }
  if (ExitResultClass(state.ExitCode) == kExitSame && cycle.Row().Has(kReruns) &&
      cycle.locals.UpdatedEarlier) {
    ShowSuccess(cycle);
    state.ExitCode = ExitCodeWithRegion(kExitUpdated, state.RegionCode);
  }
  state.Countdown = 0;
  if (state.AutoMode) state.TerminateAfterRun = true;
}

}  // namespace

void ConcludeFinishedAlone(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (!cycle.locals.UpdatedEarlier) return;
  ShowSuccess(cycle);
  state.ExitCode = ExitCodeWithRegion(kExitUpdated, state.RegionCode);
  if (state.AutoMode) state.TerminateAfterRun = true;
}

Outcome FinishPass(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  const DeviceTypeRow& row = cycle.Row();

  if (!(state.FinishWait && row.Has(kNoRestartAfterWait))) {
    cycle.Status().Add("Restarting");
    if (row.IsHid()) HidBeforeRestart(cycle);
    bool acknowledged = false;
    if (row.Has(kRestartUnacked)) {
      link.SendCommand(kRestartCommand);
      PumpFor(link, cycle.tool.host, 250);
    } else {
      acknowledged = link.SendAcked(kRestartCommand, false);
    }
    if (row.IsHid()) HidAfterRestart(cycle, kRestartCommand, acknowledged);
    if (row.IsHid() && !row.Has(kReturnsOverUsb)) cycle.tool.ctx.controls.SetPortPanel(" ");
    if (state.StopRequest) return Outcome::Abort;
    cycle.Status().Status("ok", 4, 0);
  }

  if (state.RerunAfterRestart) {
    state.FinishWait = true;
    if (!row.Has(kReturnsOverUsb)) {
      link.RSdone();
      PumpFor(link, cycle.tool.host, 2700);
      if (state.StopRequest) return Outcome::Abort;
    }
    return Outcome::RestartPass;
  }
  HidModuleRestart(cycle);
  if (row.Has(kSettlesAfterRestart)) {
    PumpFor(link, cycle.tool.host, kRestartSettleMs);
    if (state.StopRequest) return Outcome::Abort;
  }
  if (cycle.locals.ProgrammingStarted) {
    if (state.CompanionPending) {
      state.SecondPass = true;
      return Outcome::RestartPass;
    }
    if (!row.Has(kBusExpander)) {
      if (row.Has(kSerialRecord)) cycle.locals.DeferredSuccess = true;
      else ShowSuccess(cycle);
    }
    RestoreDefaultSettings(cycle);
  }
  if (row.Has(kSerialRecord)) {
    if (SerialNumberStep(cycle) == Outcome::Abort) return Outcome::Abort;
  }
  if (cycle.locals.DeferredSuccess) ShowSuccess(cycle);
  ConcludePass(cycle);
  return Outcome::Continue;
}

Outcome NextDevice(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (state.ExpanderIndex > 1023) return Outcome::Abort;  // the cycle returns
  state.ExpanderTable[state.ExpanderIndex].updateResult =
      static_cast<uint32_t>(ExitResultClass(state.ExitCode));
  ++state.ExpanderIndex;
  if (state.ExpanderIndex <= 1023) return Outcome::NewPass;
  ShowBusSummary(cycle);
  return Outcome::Abort;
}

}  // namespace isp
