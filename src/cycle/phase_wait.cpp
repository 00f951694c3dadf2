// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting for a device that finishes its own update after the restart: it
// tells so on the line, or comes back as a serial port.

#include <string>

#include "cycle/cycle.h"
#include "cycle/hid_phases.h"

namespace isp {
namespace {

void KeepTail(std::string& tail, uint8_t b) {
  tail.push_back(static_cast<char>(b));
  if (tail.size() > 3) tail.erase(0, tail.size() - 3);
}

}  // namespace

Outcome WaitForDevice(Cycle& cycle) {
  CycleState& state = cycle.State();
  const DeviceTypeRow& row = cycle.Row();
  const FinishWait& wait = row.finishWait;
  if (!state.FinishWait || wait.signal == FinishSignal::None) return Outcome::Continue;
  Link& link = cycle.GetLink();
  cycle.Status().Add("Waiting for end of programming");
  if (wait.openDivisor != 0) link.RSinit(wait.openDivisor, 'N');
  state.ProgressTotal = wait.ms;
  state.Countdown = state.ProgressTotal;
  std::string tail;
  uint8_t w = 0;
  HidWaitLocals hidWait;
  while (w < 6) {
    cycle.Status().Progress(state.ProgressTotal - state.Countdown, state.ProgressTotal, 1);
    link.PumpStep();
    uint8_t b = 0;
    switch (wait.signal) {
      case FinishSignal::Run:
        if (link.RSread(b)) KeepTail(tail, b);
        if (tail == "run") w = kFinishWaitDone;
        break;
      case FinishSignal::Prompt:
        if (link.RSread(b) && b == '?') w = kFinishWaitDone;
        break;
      case FinishSignal::Ready:
        state.RestartMode = true;
        if (link.ReceiveByte(b)) KeepTail(tail, b);
        if (tail == "rdy") {
          state.FirstWait = false;
          w = kFinishWaitDone;
        }
        break;
      case FinishSignal::Usb:
        HidWaitStep(cycle, w, hidWait);
        break;
      default:
        // A device that comes back as a USB serial port after its restart.
        w = link.SelectedPortExists() ? static_cast<uint8_t>(w + 1) : 0;
        link.Delay(250);
        if (w >= 4) {
          w = link.RSinit(kBaud115200, 'N') ? static_cast<uint8_t>(w + 1) : 0;
          link.Delay(250);
        }
        break;
    }
    if (state.StopRequest) {
      EndHidWait(cycle);
      return Outcome::Abort;
    }
  }
  EndHidWait(cycle);
  cycle.Status().Status("ok", 4, 0);
  if (wait.signal == FinishSignal::Prompt) return Outcome::ToConfirmation;
  // A device that restarts by itself has finished with its wait.
  if (row.Has(kSelfRestart) && !row.Has(kContinuesAfterWait)) {
    // It says so only after an update that was verified before its restart.
    ConcludeFinishedAlone(cycle);
    state.Countdown = 0;
    return Outcome::Next;
  }
  return Outcome::Continue;
}

}  // namespace isp
