// SPDX-License-Identifier: GPL-2.0-or-later
// The USB HID branches of link selection, the wait for the device and the restart.

#include "cycle/hid_phases.h"

#include <array>

#include "cycle/identify.h"
#include "hid/hid_link.h"

namespace isp {
namespace {

constexpr uint32_t kFinishMarkerWaitMs = 25000;
// Nobody can plug a device in or pick one in an unattended run for ever.
constexpr uint32_t kUnattendedPlugInMs = 60000;
constexpr uint32_t kBackSettleMs = 500;
// Type 100's check that its program runs again: ask every 3 s.
constexpr uint32_t kReadyCheckEveryMs = 3000;
constexpr uint32_t kReadyCheckPauseMs = 125;
constexpr std::array<uint8_t, 1> kIdentifyCommand = {'Y'};
constexpr std::size_t kReadyReplyLength = 7;

}  // namespace

Outcome SelectHidDevice(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  Controls& controls = cycle.tool.ctx.controls;
  HidLink* hid = cycle.tool.hid;
  if (hid == nullptr) {
    cycle.Status().Add("No USB link");
    return Outcome::Abort;
  }
  hid->Detach();
  hid->RebuildList();
  // A device that comes back over USB by itself after its restart may be
  // away already (a fast reset): the finish wait follows it back, and nobody
  // is asked to plug it in.
  const bool returning = state.FinishWait && cycle.Row().finishWait.signal == FinishSignal::Usb &&
                         cycle.Row().hidEntry != HidEntry::IdentifyLoop;
  if (returning && hid->Listed().empty()) return Outcome::Continue;
  if (hid->Listed().size() != 1) {
    const bool marker = state.FinishWait && cycle.Row().finishWait.signal == FinishSignal::None;
    if (state.AutoMode && hid->Listed().size() > 1) {
      // Nobody is there to pick one.
      cycle.Status().Add("Several USB devices: leave one plugged in");
      cycle.Status().Status("?", 4, kAttrError);
      state.ExitCode = kExitNoIsp;
      return Outcome::Abort;
    }
    if (!hid->Listed().empty()) {
      cycle.Status().Add("Select USB device");
      controls.ShowHidList(true);
    } else {
      cycle.Status().Add(marker ? "Waiting for end of programming" : "Plug the USB cable");
    }
    const uint32_t limit = marker ? kFinishMarkerWaitMs : state.AutoMode ? kUnattendedPlugInMs : 0;
    state.ProgressTotal = marker ? kFinishMarkerWaitMs : 0;
    state.Countdown = limit;
    while (!hid->Attached() && hid->Listed().size() != 1 && !state.StopRequest &&
           !(limit != 0 && link.TimedOut())) {
      link.PumpStep();
      if (marker) cycle.Status().Progress(state.ProgressTotal - state.Countdown, state.ProgressTotal, 1);
    }
    controls.ShowHidList(false);
    if (state.StopRequest || (limit != 0 && link.TimedOut())) {
      if (!marker) state.ExitCode = kExitNoIsp;
      return Outcome::Abort;
    }
    cycle.Status().Status("ok", 4, 0);
  }
  if (!hid->Attached() && hid->Listed().size() == 1) hid->Select(0);
  if (!hid->Attached() && returning) return Outcome::Continue;  // gone while it was opened
  if (!hid->Attached()) {
    cycle.Status().Add("USB device cannot be opened");
    state.ExitCode = kExitNoIsp;
    return Outcome::Abort;
  }
  return Outcome::Continue;
}

void HidWaitStep(Cycle& cycle, uint8_t& w, HidWaitLocals& locals) {
  HidLink* hid = cycle.tool.hid;
  if (hid == nullptr) return;
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  const DeviceTypeRow& row = cycle.Row();
  if (row.hidEntry == HidEntry::IdentifyLoop) {
    // The program answers the identification when it runs again.
    if (locals.tried && locals.lastTryCountdown - state.Countdown <= kReadyCheckEveryMs) return;
    locals.tried = true;
    locals.lastTryCountdown = state.Countdown;
    hid->framing = false;
    link.SendCommand(kModuleResync);
    hid->framing = true;
    link.Delay(kReadyCheckPauseMs);
    uint8_t b = 0;
    while (link.ReceiveByte(b)) {
    }
    link.SendCommand(kIdentifyCommand);
    link.Delay(kReadyCheckPauseMs);
    std::string reply;
    while (link.ReceiveByte(b)) reply.push_back(static_cast<char>(b));
    const bool ready = reply == locals.lastReply && reply.size() == kReadyReplyLength &&
                       reply[0] == 'W' && reply[2] == '.' &&
                       static_cast<uint8_t>(reply[5]) == cycle.State().DeviceType;
    w = ready ? static_cast<uint8_t>(w + 3) : 0;
    locals.lastReply = reply;
    return;
  }
  if (row.hidEntry == HidEntry::TwoPhase) {
    std::string text;
    uint8_t b = 0;
    while (link.ReceiveByte(b)) text.push_back(static_cast<char>(b));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kUpdated = {{
        {"OK:ETH", "ETH updated"}, {"OK:XN", "XN updated"}, {"OK:TORVA", "TORVA updated"}}};
    for (const auto& [said, line] : kUpdated) {
      if (text == said) {
        cycle.Status().Status(line, 0, 0);
        cycle.Status().Add("");
      }
    }
  }
  // It leaves for its restart during the wait, or left already before the
  // wait began (then it is away, or back and attached again).
  if (!locals.reattachArmed && (!hid->Attached() || hid->LeftSinceRestart())) {
    locals.reattachArmed = true;
    if (!hid->Attached()) {
      // Its removal during the restart stopped the cycle; the wait goes on.
      hid->AwaitReturn();
      state.StopRequest = false;
      state.UserStop = false;
    }
  }
  if (locals.reattachArmed && hid->Attached()) {
    w = kFinishWaitDone;
    link.Delay(kBackSettleMs);
  }
}

// HidWaitStep switches the arrival watch on and does not switch it off, so this has to follow the
// wait.
void EndHidWait(Cycle& cycle) {
  if (cycle.tool.hid != nullptr) cycle.tool.hid->awaitingArrival = false;
}

void HidBeforeRestart(Cycle& cycle) {
  if (cycle.tool.hid != nullptr) cycle.tool.hid->MarkRestart();
}

void HidAfterRestart(Cycle& cycle, std::span<const uint8_t> restartCommand, bool acknowledged) {
  HidLink* hid = cycle.tool.hid;
  if (hid == nullptr) return;
  CycleState& state = cycle.State();
  const DeviceTypeRow& row = cycle.Row();
  if (row.hidEntry == HidEntry::IdentifyLoop && hid->framing && !state.RerunAfterRestart) {
    // The module restarts apart from the processor behind it.
    hid->framing = false;
    acknowledged = cycle.GetLink().SendAcked(restartCommand, false);
  }
  if (acknowledged && hid->LeftSinceRestart()) {
    // It acknowledged its restart and reset at once: its removal stopped the
    // cycle as a device pulled out does. That is taken back, as the finish
    // wait takes it back for a device that leaves later.
    state.StopRequest = false;
    state.UserStop = false;
  }
  if (!row.Has(kReturnsOverUsb)) hid->Detach();
}

// Both flags are set before the empty command goes out, and framing is left off afterwards.
void HidModuleRestart(Cycle& cycle) {
  HidLink* hid = cycle.tool.hid;
  if (hid == nullptr || cycle.Row().hidEntry != HidEntry::TwoPhase) return;
  hid->framing = false;
  hid->restartMarker = true;
  cycle.GetLink().SendCommand({});
}

}  // namespace isp
