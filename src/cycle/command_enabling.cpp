// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/command_enabling.h"

#include "link/device_sets.h"

namespace isp {

void AllDisable(Tool& tool, bool stopToo) {
  CycleState& state = tool.State();
  tool.ctx.controls.SetCommandState(stopToo ? CommandState::Locked : CommandState::CycleRunning);
  tool.ctx.controls.SetOptionBoxesVisible(false, false);
  tool.host.ProcessEvents();  // the new images show at once
  // Cleared after the events have run, so a stop raised while they were handled does not carry
  // over into the work.
  state.StopRequest = false;
  state.UserStop = false;
}

void AllEnable(Tool& tool, bool bringToFront) {
  CycleState& state = tool.State();
  const bool hid = IsHidType(state.DeviceType);
  tool.ctx.controls.SetCommandState(CommandState::Idle);
  const bool several = tool.ctx.packageSet.SeveralPrograms;
  tool.ctx.controls.SetOptionBoxesVisible(several, !hid);
  if (several) tool.ctx.controls.SetInfoButtonVisible(true);
  if (bringToFront) tool.ctx.controls.BringToFront();
  tool.host.ProcessEvents();
  const int result = ExitResultClass(state.ExitCode);
  const bool reachedDevice = result == kExitNotUpdated || result == kExitSame ||
                             result == kExitUpdated;
  if (!reachedDevice || state.UserStop) {
    // With no port selected, the next ChoosePort shows its dialog again instead of returning
    // early.
    tool.link.SelectPort({});
    if (!hid) tool.ctx.controls.SetPortPanel(" ");
  }
  state.StopRequest = false;
  state.UserStop = false;
}

}  // namespace isp
