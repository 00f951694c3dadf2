// SPDX-License-Identifier: GPL-2.0-or-later
// The entry loops of the USB HID devices: asking the module to identify
// itself, asking the program for its boot loader and following the device
// through its re-enumeration, and the two phases of a USB module with a
// processor behind it.

#include <array>
#include <string>
#include <vector>

#include "cycle/entry_routines.h"
#include "cycle/hid_phases.h"
#include "cycle/identify.h"
#include "hid/hid_link.h"

namespace isp {
namespace {

constexpr uint32_t kIdentifyEveryMs = 3000;
// IdentifyLoop writes this into the countdown on every turn, so the countdown does not end that
// loop; a stop, a success or the third failed try does.
constexpr uint32_t kNeverExpires = 32000;
constexpr uint32_t kResyncPauseMs = 125;
constexpr int kIdentifyLoopTries = 3;
constexpr int kRestartLoopTries = 3;
constexpr uint32_t kReadyWaitMs = 600;
constexpr uint32_t kReenumerationPauseMs = 500;
constexpr uint32_t kRestartReturnMs = 14700;
constexpr uint32_t kModuleReturnMs = 12200;
constexpr uint32_t kModuleSettleMs = 500;
constexpr uint32_t kProcessorSettleMs = 1300;
constexpr int kModuleTries = 4;
constexpr int kProcessorTries = 16;
// Both phases share one bar of 4 + 16 = 20 steps.
constexpr uint32_t kProgressTotal = kModuleTries + kProcessorTries;
constexpr uint16_t kModuleMessageType = 130;  // the module's entry message is that of 130
constexpr std::string_view kReadyWord = "ISP-Ready";
// Also the beginning of "ISP-Ready", so AwaitText finds it in the longer word too.
constexpr std::string_view kModuleReady = "ISP";
constexpr std::string_view kStartLine = "Start ISP mode\r\n";

enum class Heard { Yes, No, Stopped };

// Pumps and collects decoded bytes until they hold `word` or `ms` pass.
Heard AwaitText(Link& link, CycleState& state, std::string_view word, uint32_t ms) {
  state.Countdown = ms;
  std::string text;
  while (true) {
    // A stop wins over a word already received, and the word is looked for before the time-out, so
    // that one arriving with the last pump still counts.
    if (state.StopRequest) return Heard::Stopped;
    // The search covers everything collected since the call, so the word may arrive in pieces and
    // with other text around it.
    if (text.find(word) != std::string::npos) return Heard::Yes;
    if (link.TimedOut()) return Heard::No;
    link.PumpStep();
    uint8_t b = 0;
    while (link.ReceiveByte(b)) text.push_back(static_cast<char>(b));
  }
}

// The device left for its boot loader: wait for a device of its name.
bool FollowReenumeration(Cycle& cycle, HidLink& hid, uint32_t ms) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  hid.Detach();
  // The arrival watch is on only for this wait and is switched off on every way out.
  hid.awaitingArrival = true;
  cycle.tool.host.Sleep(kReenumerationPauseMs);
  state.Countdown = ms;
  while (!hid.Attached() && !link.TimedOut() && !state.StopRequest) link.PumpStep();
  hid.awaitingArrival = false;
  // A device that does not return becomes a stop request. The callers then return Continue and
  // leave it to that flag to report the failure.
  if (!hid.Attached()) state.StopRequest = true;
  return hid.Attached();
}

std::vector<uint8_t> CopyAsBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Two kinds of row borrow the entry message of type 87 or 98; the others use the ISP request of
// the effective type.
const ByteString& IspRequest(Cycle& cycle) {
  switch (cycle.Row().hidRequest) {
    case HidIspRequest::XnOf87: return EntryValuesOf(cycle, 87).entryMessage;
    case HidIspRequest::XnOf98: return EntryValuesOf(cycle, 98).entryMessage;
    case HidIspRequest::OwnRequest:
    case HidIspRequest::None: break;
  }
  return EntryValuesOf(cycle, cycle.EffectiveType()).ispRequest;
}

// Identifies at most three times, more than 3 s apart, and pumps in between. A stop gives Abort,
// while three failures give Finish with framing switched off.
Outcome IdentifyLoop(Cycle& cycle, HidLink& hid) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  int attempts = 0;
  bool tried = false;
  uint32_t lastTry = 0;
  while (true) {
    state.Countdown = kNeverExpires;
    link.PumpStep();
    if (state.StopRequest) return Outcome::Abort;
    const uint32_t now = cycle.tool.host.TickCount();
    // The unsigned difference stays right when the tick counter wraps: 0x00000100 - 0xFFFFFF00 is
    // 512 ms, so the loop goes on waiting.
    if (tried && now - lastTry <= kIdentifyEveryMs) continue;
    tried = true;
    lastTry = now;
    // The resync goes out unframed, but Identify needs framing on again, hence the switch on both
    // sides of the send.
    hid.framing = false;
    link.SendCommand(kModuleResync);
    hid.framing = true;
    link.Delay(kResyncPauseMs);
    uint8_t b = 0;
    // Drops what the resync brought in, so that Identify does not read it as its answer.
    while (link.ReceiveByte(b)) {
    }
    const Identification id = Identify(cycle, 2, 1);
    if (state.StopRequest) return Outcome::Abort;
    if (id.ok) {
      cycle.Status().Status("ok", 4, 0);
      return Outcome::Continue;
    }
    if (++attempts >= kIdentifyLoopTries) break;
  }
  // The device is restarted.
  cycle.Status().Status("not found", 4, 0);
  hid.framing = false;
  return Outcome::Finish;
}

// Every way out returns Continue; the stop flag tells failure from success. Each turn identifies
// first, so a device already in its boot loader is not sent the request.
Outcome RestartLoop(Cycle& cycle, HidLink& hid) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  for (int attempts = 1;; ++attempts) {
    // Three full turns are made. The fourth raises the stop before Identify, and the check after
    // it leaves the loop whatever the result.
    if (attempts > kRestartLoopTries) state.StopRequest = true;
    const Identification id = Identify(cycle, 0, 0);
    if (state.StopRequest) return Outcome::Continue;
    if (id.ok) {
      cycle.Status().Status("ok", 4, 0);
      return Outcome::Continue;
    }
    link.SendCommand(IspRequest(cycle));
    // Only a stop ends the loop here. Whether the ready word came or the 600 ms ran out, the
    // device is followed through its re-enumeration.
    if (AwaitText(link, state, kReadyWord, kReadyWaitMs) == Heard::Stopped) return Outcome::Continue;
    if (!FollowReenumeration(cycle, hid, kRestartReturnMs)) return Outcome::Continue;
    cycle.tool.host.Sleep(kReenumerationPauseMs);
  }
}

Outcome TwoPhase(Cycle& cycle, HidLink& hid) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  cycle.tool.host.Sleep(kModuleSettleMs);
  // The USB module: its ISP mode.
  for (int k = 1;; ++k) {
    if (k > kModuleTries) {
      state.StopRequest = true;
      return Outcome::Continue;
    }
    cycle.Status().Progress(static_cast<uint32_t>(k), kProgressTotal, 1);
    link.SendCommand({});
    const Heard module = AwaitText(link, state, kModuleReady, kReadyWaitMs);
    if (module == Heard::Stopped) return Outcome::Continue;
    if (module == Heard::Yes) break;
    link.SendCommand(EntryValuesOf(cycle, kModuleMessageType).entryMessage);
    const Heard ready = AwaitText(link, state, kReadyWord, kReadyWaitMs);
    if (ready == Heard::Stopped) return Outcome::Continue;
    if (ready == Heard::Yes && !FollowReenumeration(cycle, hid, kModuleReturnMs)) {
      return Outcome::Continue;
    }
  }
  cycle.tool.host.Sleep(kProcessorSettleMs);
  // The processor behind it.
  const ByteString& key = EntryValuesOf(cycle, cycle.EffectiveType()).key;
  for (int l = 1;; ++l) {
    if (l > kProcessorTries) {
      state.StopRequest = true;
      return Outcome::Continue;
    }
    cycle.Status().Progress(static_cast<uint32_t>(kModuleTries + l), kProgressTotal, 1);
    hid.framing = true;
    const Identification id = Identify(cycle, 0, 0);
    if (id.ok) {
      cycle.Status().Status("ok", 4, 0);
      return Outcome::Continue;
    }
    if (state.StopRequest) return Outcome::Continue;
    hid.framing = false;
    const bool slow = (l - 1) % 4 >= 2;
    const uint32_t extra = l > 8 ? 2000 : 0;
    link.SendCommand(key);
    if (AwaitText(link, state, "?", (slow ? 5400 : 2400) + extra) == Heard::Stopped) {
      return Outcome::Continue;
    }
    link.SendCommand(CopyAsBytes(kStartLine));
    if (AwaitText(link, state, kReadyWord, (slow ? 7200 : 4200) + extra) == Heard::Stopped) {
      return Outcome::Continue;
    }
  }
}

}  // namespace

// A missing HID link is reported like a failed entry, by the stop flag together with Continue. A
// row without a HID entry passes with nothing done.
Outcome HidIspEntry(Cycle& cycle) {
  HidLink* hid = cycle.tool.hid;
  if (hid == nullptr) {
    cycle.State().StopRequest = true;
    return Outcome::Continue;
  }
  switch (cycle.Row().hidEntry) {
    case HidEntry::IdentifyLoop: return IdentifyLoop(cycle, *hid);
    case HidEntry::RestartLoop: return RestartLoop(cycle, *hid);
    case HidEntry::TwoPhase: return TwoPhase(cycle, *hid);
    case HidEntry::None: break;
  }
  return Outcome::Continue;
}

}  // namespace isp
