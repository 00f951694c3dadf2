// SPDX-License-Identifier: GPL-2.0-or-later
#include "cycle/program_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cycle/command_enabling.h"
#include "cycle/cycle.h"
#include "cycle/expander_loop.h"
#include "hid/hid_link.h"
#include "link/device_sets.h"
#include "packages/package_set.h"

namespace isp {
namespace {

// The pass steps in their order; a phase's Continue goes to the next one.
enum class PassStep {
  NewPass, RestartPass, LinkSelection, ProgramChoice, LoadPackage, PassSetup, WaitForDevice,
  OpenPort, Entry, AfterEntry, Identify, Decide, Write, Finish, Next, CheckEnd, Return,
};

struct StepRow {
  PassStep step;
  Outcome (*run)(Cycle&);
  std::string_view waitingFor;  // what the run waits for in this step, in words
  bool hangUpEndsWait = false;  // a port that hangs up ends a wait without a limit
};

Outcome StartNewPass(Cycle& cycle) {
  ResetForPassStart(cycle.State(), false);
  cycle.locals.Verified = false;
  return Outcome::Continue;
}

Outcome StartRestartPass(Cycle& cycle) {
  ResetForPassRestart(cycle.State());
  if (HidLink* hid = cycle.tool.hid) {
    hid->framing = cycle.locals.NextHidFraming;
    hid->restartMarker = false;
  }
  return Outcome::Continue;
}

constexpr std::string_view kStarting = "the run to start";
constexpr std::string_view kEntering = "the device to enter ISP mode";

constexpr std::array<StepRow, 16> kSteps = {{
    {PassStep::NewPass, StartNewPass, kStarting},
    {PassStep::RestartPass, StartRestartPass, kStarting},
    {PassStep::LinkSelection, LinkSelection, kStarting},
    {PassStep::ProgramChoice, ProgramChoice, kStarting},
    {PassStep::LoadPackage, LoadPassPackage, kStarting},
    {PassStep::PassSetup, PassSetup, kStarting},
    {PassStep::WaitForDevice, WaitForDevice, "the device to finish its update"},
    {PassStep::OpenPort, OpenPortAndInstruct, kEntering},
    // The entry's waits for the technician have no limit; a device that
    // re-enumerates does so after the entry, under waits of its own.
    {PassStep::Entry, IspEntry, kEntering, true},
    {PassStep::AfterEntry, AfterEntry, kEntering},
    {PassStep::Identify, ConfirmAndIdentify, "the device to identify itself"},
    {PassStep::Decide, CheckAndDecide, "the device's answers to the checks"},
    {PassStep::Write, EraseWriteVerify, "the device to be written"},
    {PassStep::Finish, FinishPass, "the device to restart"},
    {PassStep::Next, NextDevice, "the next device"},
    // A check-only run ends its decision here: nothing is erased or written.
    {PassStep::CheckEnd, ReportNeededUpdate, "the device to restart"},
}};

// Where an outcome leads from `step`. A check-only run goes from its
// decision to the restart, past the write.
PassStep Transition(PassStep step, Outcome outcome, bool checkOnly) {
  switch (outcome) {
    case Outcome::Continue:
      if (step == PassStep::Decide && checkOnly) return PassStep::CheckEnd;
      return step == PassStep::Finish ? PassStep::Next
                                      : static_cast<PassStep>(static_cast<int>(step) + 1);
    case Outcome::Finish: return PassStep::Finish;
    case Outcome::RestartPass: return PassStep::RestartPass;
    case Outcome::NewPass: return PassStep::NewPass;
    case Outcome::RetryEntry: return PassStep::Entry;
    case Outcome::Next: return PassStep::Next;
    case Outcome::ToConfirmation: return PassStep::AfterEntry;
    case Outcome::Abort: return PassStep::Return;
  }
  return PassStep::Return;
}

// The Program command goes on with the next package only after a plain
// failure to reach the device with an ordinary package.
bool TryNextPackage(const Tool& tool) {
  const CycleState& state = tool.ctx.state;
  const PackageSet& set = tool.ctx.packageSet;
  if (ExitResultClass(state.ExitCode) != kExitNoIsp) return false;
  if (state.PackageIndex == 0 || state.ChosenPackage != 0) return false;
  if (state.UserStop || state.IspReached) return false;
  if (state.DeviceType == 0) return false;
  // A USB device is chosen before the package is loaded: with no package
  // left, the next cycle would wait for a device for nothing.
  if (IsHidType(state.DeviceType) && state.PackageIndex >= set.PackageList.size()) return false;
  if (std::any_of(set.companionFlags.begin(), set.companionFlags.end(), [](bool f) { return f; }))
    return false;
  if (set.AnyBusModuleFlagExceptConverter()) return false;
  if (set.HasFlag(199) && tool.link.Options().useRs485) return false;
  return true;
}

// What the last line says when the cycle gave up on the device.
std::string_view LostText(DeviceLost why) {
  switch (why) {
    case DeviceLost::StoppedAnswering: return "device stopped answering";
    case DeviceLost::NeverQuiet: return "device does not stop sending";
    case DeviceLost::RegistersStuck: return "option registers cannot be set";
    case DeviceLost::NotKept: return "device does not keep its program";
    case DeviceLost::No: break;
  }
  return {};
}

// The device was reached but cannot be brought up to date: the reason in
// red on a line of its own, and the run ends.
void ReportDeviceLost(Tool& tool) {
  CycleState& state = tool.ctx.state;
  tool.status.Add("");
  tool.status.Status(LostText(state.GaveUp), 0, kAttrError);
  if (state.IspReached) state.ExitCode = kExitNotUpdated;
  state.Countdown = 0;
}

// A run the deadline ended: "did not enter ISP mode" only when the device was
// never reached; a result of its own (the same, updated) stands.
void ConcludeDeadline(Tool& tool) {
  CycleState& state = tool.ctx.state;
  if (tool.link.DeadlinePassedAfterReach() && ExitResultClass(state.ExitCode) == kExitNoIsp) {
    state.ExitCode = kExitNotUpdated;
  }
  tool.ctx.controls.RequestTermination();
}

// An unattended bus update goes on with the next expander when one is lost
// (nobody can press Stop then, so a stop is the expander's failure); the
// lost one's address reports the failure in the summary.
bool LostExpanderGoesOn(Tool& tool) {
  CycleState& state = tool.ctx.state;
  if (!state.AutoMode || !ExpanderLoopUnderWay(state)) return false;
  state.ExitCode = kExitNotUpdated;
  state.GaveUp = DeviceLost::No;
  state.StopRequest = false;
  state.UserStop = false;
  state.Countdown = 0;
  return true;
}

}  // namespace

void RequestTermination(Cycle& cycle) { cycle.tool.ctx.controls.RequestTermination(); }

void Programowanie(Tool& tool) {
  CycleState& state = tool.ctx.state;
  AllDisable(tool, state.AutoMode);
  state.Countdown = 0;
  state.ExpanderIndex = 65535;
  state.GaveUp = DeviceLost::No;
  Cycle cycle{tool, CycleLocals{}};
  const uint64_t removalsAtStart = tool.hid != nullptr ? tool.hid->Removals() : 0;

  PassStep step = PassStep::NewPass;
  while (step != PassStep::Return) {
    const StepRow& row = kSteps[static_cast<std::size_t>(step)];
    tool.link.SetWaitingFor(std::string(row.waitingFor));
    tool.link.SetHangUpEndsWait(row.hangUpEndsWait);
    const Outcome outcome = row.run(cycle);
    // A passed deadline ends the cycle even where a step cleared the stop;
    // it is the reason, whatever the step made of the silence it caused.
    if (tool.link.DeadlinePassed()) {
      step = PassStep::Return;
    } else if (state.GaveUp != DeviceLost::No) {
      ReportDeviceLost(tool);
      step = LostExpanderGoesOn(tool) ? PassStep::Next : PassStep::Return;
    } else if (outcome == Outcome::Abort && step != PassStep::Next && LostExpanderGoesOn(tool)) {
      step = PassStep::Next;
    } else {
      step = Transition(step, outcome, state.CheckOnly);
    }
  }
  tool.link.SetHangUpEndsWait(false);
  // A device this cycle began to write was in ISP mode, whatever a later
  // pass (the check after it finished alone) could not reach.
  if (cycle.locals.WritePasses > 0 && ExitResultClass(state.ExitCode) == kExitNoIsp) {
    state.ExitCode = kExitNotUpdated;
  }
  // A USB device pulled out once it was in ISP mode, before a result of its
  // own: it was reached (4), it did not fail to enter ISP mode (3).
  if (state.IspReached && tool.hid != nullptr && tool.hid->Removals() != removalsAtStart &&
      ExitResultClass(state.ExitCode) == kExitNoIsp) {
    state.ExitCode = kExitNotUpdated;
  }
}

void IprogramClick(Tool& tool) {
  CycleState& state = tool.ctx.state;
  if (tool.programStarted) tool.programStarted();
  ResetForProgramCommand(state, [&tool](uint32_t range) { return tool.host.Random(range); });
  tool.status.Clear();
  state.PackageIndex = 0;
  do {
    ++state.PackageIndex;
    Programowanie(tool);
    state.KeepAliveTicks = 0;
    if (tool.hid != nullptr) tool.hid->Detach();
  } while (TryNextPackage(tool));

  if (!state.UserStop && state.PackageIndex == 0) state.ExitCode = kExitNoIsp;
  // A device pulled out is gone from the list too.
  if (state.UserStop && tool.hid != nullptr) tool.hid->RebuildList();
  // A bounded run ends when its deadline has passed, whatever the mode.
  if (tool.link.DeadlinePassed()) ConcludeDeadline(tool);
  tool.link.DisarmDeadline();
  tool.link.RSdone();
  if (state.Countdown != 0) tool.status.Status("?", 4, 0);
  AllEnable(tool, true);
  if (tool.programEnded) tool.programEnded();
  if (state.TerminateAfterRun || (state.IspReached && state.FullAuto)) {
    tool.ctx.controls.RequestTermination();
  }
  state.AutoMode = false;
  tool.ctx.controls.BringToFront();
}

}  // namespace isp
