#include "cycle/program_command.h"

#include <algorithm>
#include <array>

#include "cycle/command_enabling.h"
#include "cycle/cycle.h"
#include "link/device_sets.h"
#include "packages/package_set.h"

namespace isp {
namespace {

// The pass steps in their order; a phase's Continue goes to the next one.
enum class Step {
  NewPass, RestartPass, LinkSelection, ProgramChoice, LoadPackage, PassSetup, WaitForDevice,
  OpenPort, Entry, AfterEntry, Identify, Decide, Write, Finish, Next, Return,
};

struct StepRow {
  Step step;
  Outcome (*run)(Cycle&);
};

Outcome StartNewPass(Cycle& cycle) {
  ResetForPassStart(cycle.State(), false);
  cycle.locals.Verified = false;
  return Outcome::Continue;
}

Outcome StartRestartPass(Cycle& cycle) {
  ResetForPassRestart(cycle.State());
  return Outcome::Continue;
}

constexpr std::array<StepRow, 15> kSteps = {{
    {Step::NewPass, StartNewPass},
    {Step::RestartPass, StartRestartPass},
    {Step::LinkSelection, LinkSelection},
    {Step::ProgramChoice, ProgramChoice},
    {Step::LoadPackage, LoadPassPackage},
    {Step::PassSetup, PassSetup},
    {Step::WaitForDevice, WaitForDevice},
    {Step::OpenPort, OpenPortAndInstruct},
    {Step::Entry, IspEntry},
    {Step::AfterEntry, AfterEntry},
    {Step::Identify, ConfirmAndIdentify},
    {Step::Decide, CheckAndDecide},
    {Step::Write, EraseWriteVerify},
    {Step::Finish, FinishPass},
    {Step::Next, NextDevice},
}};

// Where an outcome leads from `step`.
Step Transition(Step step, Outcome outcome) {
  switch (outcome) {
    case Outcome::Continue:
      return step == Step::Finish ? Step::Next : static_cast<Step>(static_cast<int>(step) + 1);
    case Outcome::Finish: return Step::Finish;
    case Outcome::RestartPass: return Step::RestartPass;
    case Outcome::NewPass: return Step::NewPass;
    case Outcome::RetryEntry: return Step::Entry;
    case Outcome::Next: return Step::Next;
    case Outcome::ToConfirmation: return Step::AfterEntry;
    case Outcome::Abort: return Step::Return;
  }
  return Step::Return;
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

}  // namespace

void RequestTermination(Cycle& cycle) { cycle.tool.ctx.controls.RequestTermination(); }

void Programowanie(Tool& tool) {
  CycleState& state = tool.ctx.state;
  AllDisable(tool, state.AutoMode);
  state.Countdown = 0;
  state.ExpanderIndex = 65535;
  state.GaveUp = DeviceLost::No;
  Cycle cycle{tool, CycleLocals{}};

  Step step = Step::NewPass;
  while (step != Step::Return) {
    const Outcome outcome = kSteps[static_cast<std::size_t>(step)].run(cycle);
    step = Transition(step, outcome);
    if (state.GaveUp != DeviceLost::No) {
      ReportDeviceLost(tool);
      step = Step::Return;
    }
  }
}

void IprogramClick(Tool& tool) {
  CycleState& state = tool.ctx.state;
  ResetForProgramCommand(state, [&tool](uint32_t range) { return tool.host.Random(range); });
  tool.status.Clear();
  state.PackageIndex = 0;
  do {
    ++state.PackageIndex;
    Programowanie(tool);
    state.KeepAliveTicks = 0;
  } while (TryNextPackage(tool));

  if (!state.UserStop && state.PackageIndex == 0) state.ExitCode = kExitNoIsp;
  tool.link.RSdone();
  if (state.Countdown != 0) tool.status.Status("?", 4, 0);
  AllEnable(tool, true);
  if (state.TerminateAfterRun || (state.IspReached && state.FullAuto)) {
    tool.ctx.controls.RequestTermination();
  }
  state.AutoMode = false;
  tool.ctx.controls.BringToFront();
}

}  // namespace isp
