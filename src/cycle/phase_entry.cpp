// SPDX-License-Identifier: GPL-2.0-or-later
// ISP entry: the recipe of the effective device type brings the device from
// its program into the boot loader, which says "?". Each step of a recipe has
// one handler here.

#include <array>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "cycle/entry_routines.h"
#include "cycle/expander_loop.h"
#include "cycle/hid_phases.h"
#include "devices/device_types.h"
#include "procedures/family_entry.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr std::string_view kModemAttention = "a";
constexpr std::string_view kModemEchoOff = "ate0\r";
constexpr uint32_t kModemPauseMs = 125;
constexpr uint32_t kWakeAnswerMs = 1200;
constexpr uint32_t kWakeByteTrainDrainMs = 50;

// What a recipe's steps work on.
struct EntryRun {
  Cycle& cycle;
  Link& link;
  Host& host;
  CycleState& state;
  const EntryValues& values;
  uint8_t lastByte = 0;  // the last byte a prompt wait received
};

// How a step ends the recipe: go on, stop here (the boot loader answered), or abort the pass.
enum class StepEnd { Next, Done, Abort };

std::vector<uint8_t> TextBytes(std::string_view text) { return {text.begin(), text.end()}; }

StepEnd Open(EntryRun& run, const EntryStep& s) {
  run.link.RSinit(static_cast<uint16_t>(s.value), 'N');
  return StepEnd::Next;
}

StepEnd OpenForAttempt(EntryRun& run, const EntryStep& s) {
  const bool first = run.cycle.locals.EntryAttempts == 0;
  run.link.RSinit(static_cast<uint16_t>(first ? s.value : s.other), 'N');
  return StepEnd::Next;
}

StepEnd Drain(EntryRun& run, const EntryStep& s) {
  run.link.RSclear(static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd Sleep(EntryRun& run, const EntryStep& s) {
  run.host.Sleep(s.value);
  return StepEnd::Next;
}

StepEnd Wake(EntryRun& run, const EntryStep&) {
  run.link.WakeUp();
  return StepEnd::Next;
}

StepEnd Word(EntryRun& run, const EntryStep& s) {
  run.state.EntryWord = static_cast<uint16_t>(s.value);
  return StepEnd::Next;
}

StepEnd SendKeyWord(EntryRun& run, const EntryStep& s) {
  run.link.SendFrame(KeyAndWord(run.values.key, run.state.EntryWord), static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd SendKeyBWord(EntryRun& run, const EntryStep& s) {
  run.link.SendFrame(KeyAndWord(run.values.keyB, run.state.EntryWord), static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd SendKeyOfWord(EntryRun& run, const EntryStep& s) {
  const EntryValues& other = EntryValuesOf(run.cycle, static_cast<uint16_t>(s.other));
  run.link.SendFrame(KeyAndWord(other.key, run.state.EntryWord), static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd SendKey(EntryRun& run, const EntryStep& s) {
  run.link.SendFrame(run.values.key, static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd SendKeyTypeWord(EntryRun& run, const EntryStep&) {
  ByteString keyAndType = run.values.key;
  keyAndType.push_back(static_cast<uint8_t>(run.state.DeviceType));
  run.link.SendFrame(KeyAndWord(keyAndType, run.state.EntryWord));
  return StepEnd::Next;
}

StepEnd SendKeyBytewise(EntryRun& run, const EntryStep& s) {
  for (uint8_t b : KeyAndWord(run.values.key, run.state.EntryWord)) {
    run.host.Sleep(s.value);
    const std::array<uint8_t, 1> one = {b};
    run.link.SendFrame(one);
  }
  return StepEnd::Next;
}

StepEnd SendMessage(EntryRun& run, const EntryStep& s) {
  run.link.SendFrame(run.values.entryMessage, static_cast<uint16_t>(s.value));
  return StepEnd::Next;
}

StepEnd CommandKey(EntryRun& run, const EntryStep&) {
  run.link.SendCommand(run.values.key);
  return StepEnd::Next;
}

// A modem answers "a" and echoes commands until told not to.
StepEnd ModemPrelude(EntryRun& run, const EntryStep&) {
  run.link.SendFrame(TextBytes(kModemAttention));
  run.host.Sleep(kModemPauseMs);
  for (int i = 0; i < 2; ++i) {
    run.link.SendFrame(TextBytes(kModemEchoOff));
    run.host.Sleep(kModemPauseMs);
  }
  return StepEnd::Next;
}

// The device answers its wake request; then the prefix, the word and a check byte.
StepEnd WakeAnswer(EntryRun& run, const EntryStep&) {
  const EntryValues& v = run.values;
  run.link.SendFrame(v.wakeRequest);
  run.state.Countdown = kWakeAnswerMs;
  ByteString heard;
  while (heard != v.expectedAnswer) {
    if (run.state.StopRequest || v.expectedAnswer.empty()) return StepEnd::Next;
    run.link.PumpStep();
    uint8_t b = 0;
    while (heard != v.expectedAnswer && run.link.ReceiveByteInStep(b)) {
      heard.push_back(b);
      if (heard.size() > v.expectedAnswer.size()) heard.erase(heard.begin());
    }
  }
  std::vector<uint8_t> frame = KeyAndWord(v.entryPrefix, run.state.EntryWord);
  frame.push_back(v.checkByteRule ? ComputeCheckByte(*v.checkByteRule, frame) : 0);
  run.link.SendFrame(frame);
  return StepEnd::Next;
}

StepEnd WakeByteTrain(EntryRun& run, const EntryStep& s) {
  static constexpr std::array<uint8_t, 1> kWakeByte = {0xFF};
  for (uint32_t i = 0; i < s.value && !run.state.StopRequest; ++i) {
    run.link.RSclear(kWakeByteTrainDrainMs);
    run.link.SendFrame(kWakeByte);
  }
  return StepEnd::Next;
}

StepEnd SetCountdown(EntryRun& run, const EntryStep& s) {
  run.state.Countdown = s.value;
  return StepEnd::Next;
}

StepEnd Await(EntryRun& run, const EntryStep& s) {
  AwaitPrompt(run.link, s.value, PromptLimit::Stops, &run.lastByte);
  return StepEnd::Next;
}

StepEnd AwaitOrGoOn(EntryRun& run, const EntryStep& s) {
  return AwaitPrompt(run.link, s.value, PromptLimit::Returns, &run.lastByte) ? StepEnd::Done
                                                                              : StepEnd::Next;
}

StepEnd AddLine(EntryRun& run, const EntryStep& s) {
  run.cycle.Status().Add(s.text);
  return StepEnd::Next;
}

StepEnd ReportLastByte(EntryRun& run, const EntryStep& s) {
  run.cycle.Status().Add(std::string(s.text) + std::to_string(run.lastByte) + " =");
  return StepEnd::Next;
}

StepEnd EnterIspWord(EntryRun& run, const EntryStep&) {
  run.link.EnterIsp(run.values.key, EntryMode::Word);
  return StepEnd::Next;
}

StepEnd EnterIspSpeed(EntryRun& run, const EntryStep&) {
  run.link.EnterIsp(run.values.key, EntryMode::SpeedByte);
  return StepEnd::Next;
}

StepEnd Address(EntryRun& run, const EntryStep& s) {
  AddressEntry(run.link, run.host, *s.address);
  return StepEnd::Next;
}

StepEnd Keyed(EntryRun& run, const EntryStep& s) {
  KeyedEntry(run.link, run.host, run.values.key, static_cast<uint16_t>(s.value), s.attempts);
  return StepEnd::Next;
}

StepEnd Tester(EntryRun& run, const EntryStep&) {
  TesterEntry(run.link, run.values.key);
  return StepEnd::Next;
}

// The limit of an announcement, where it depends on the run.
AnnounceArgs LimitedFor(const CycleState& state, const EntryStep& s) {
  AnnounceArgs args = s.announce;
  const bool limited = s.limitWhen == LimitWhen::Always ||
                       (s.limitWhen == LimitWhen::FullAuto && state.FullAuto) ||
                       (s.limitWhen == LimitWhen::FinishWait && state.FinishWait);
  if (!limited) {
    args.timeoutMs = 0;
    if (s.limitWhen == LimitWhen::FullAuto) args.keep = false;
  }
  return args;
}

StepEnd AnnounceStep(EntryRun& run, const EntryStep& s) {
  Announce(run.link, run.host, run.cycle.tool.ctx.values, LimitedFor(run.state, s));
  return StepEnd::Next;
}

StepEnd Announce2Step(EntryRun& run, const EntryStep& s) {
  Announce2(run.link, run.host, run.cycle.tool.ctx.values, LimitedFor(run.state, s));
  return StepEnd::Next;
}

StepEnd SpeedHunt(EntryRun& run, const EntryStep&) {
  return RunSpeedHunt(run.cycle, run.values.key) == Outcome::Abort ? StepEnd::Abort : StepEnd::Done;
}

StepEnd SpeedSteps(EntryRun& run, const EntryStep& s) {
  RunSpeedSteps(run.cycle, run.values.key, *s.steps);
  return StepEnd::Done;
}

StepEnd MessageAttempts(EntryRun& run, const EntryStep&) {
  return RunEntryMessages(run.cycle, run.values) == Outcome::Abort ? StepEnd::Abort : StepEnd::Done;
}

StepEnd SecureRequest(EntryRun& run, const EntryStep&) {
  return RunSecureRequest(run.cycle) ? StepEnd::Next : StepEnd::Done;
}

StepEnd RelayMessage(EntryRun& run, const EntryStep&) {
  SendUnframed(run.cycle, run.values.relayMessage);
  return StepEnd::Next;
}

StepEnd Burst(EntryRun& run, const EntryStep& s) {
  SendBurst(run.link, static_cast<uint16_t>(s.value), run.values.entrySequence);
  return StepEnd::Next;
}

StepEnd WakeBytesSequence(EntryRun& run, const EntryStep&) {
  SendAfterTwoWakeBytes(run.link, run.values.entrySequence);
  return StepEnd::Next;
}

StepEnd WakeBytesText(EntryRun& run, const EntryStep& s) {
  SendAfterTwoWakeBytes(run.link, TextBytes(s.text));
  return StepEnd::Next;
}

StepEnd Challenge(EntryRun& run, const EntryStep&) {
  RunChallenge(run.cycle, run.values);
  return StepEnd::Next;
}

using StepHandler = StepEnd (*)(EntryRun&, const EntryStep&);

// In the order of EntryOp.
constexpr std::array<StepHandler, 38> kHandlers = {
    Open,         OpenForAttempt,  Drain,          Sleep,           Wake,
    Word,         SendKeyWord,     SendKeyBWord,   SendKeyOfWord,   SendKey,
    SendKeyTypeWord, SendKeyBytewise, SendMessage, CommandKey,      ModemPrelude,
    WakeAnswer,   WakeByteTrain,   SetCountdown,   Await,           AwaitOrGoOn,
    AddLine,      ReportLastByte,  EnterIspWord,   EnterIspSpeed,   Address,
    Keyed,        Tester,          AnnounceStep,   Announce2Step,   SpeedHunt,
    SpeedSteps,   MessageAttempts, SecureRequest,  RelayMessage,    Burst,
    WakeBytesSequence, WakeBytesText, Challenge,
};
static_assert(kHandlers.size() == static_cast<std::size_t>(EntryOp::Challenge) + 1);

Outcome RunRecipe(EntryRun& run, std::span<const EntryStep> steps) {
  for (const EntryStep& s : steps) {
    const StepEnd end = kHandlers[static_cast<std::size_t>(s.op)](run, s);
    if (end == StepEnd::Abort) return Outcome::Abort;
    // A stop or a time-out ends the recipe; the step after the entry judges it.
    if (end == StepEnd::Done || run.state.StopRequest) break;
  }
  return Outcome::Continue;
}

}  // namespace

Outcome IspEntry(Cycle& cycle) {
  CycleState& state = cycle.State();
  state.ExitCode = kExitNoIsp;
  const uint16_t effective = cycle.EffectiveType();
  const DeviceTypeRow& row = TraitsFor(effective);
  if (row.Has(kBusExpander)) return ExpanderEntry(cycle);
  if (row.hidEntry != HidEntry::None) return HidIspEntry(cycle);
  if (!row.HasEntry()) return Outcome::Continue;  // the device is met in ISP mode
  EntryRun run{cycle, cycle.GetLink(), cycle.tool.host, state, EntryValuesOf(cycle, effective)};
  const Outcome outcome = RunRecipe(run, state.RestartMode ? row.entry->restart : row.entry->normal);
  // A route that gave up ends the program under FULLAUTO, as a time-out does.
  if (outcome == Outcome::Abort && state.FullAuto) RequestTermination(cycle);
  return outcome;
}

Outcome AfterEntry(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (state.StopRequest && !state.UserStop && cycle.EffectiveType() == kDirectBusConverterType) {
    ++cycle.locals.EntryAttempts;
    if (cycle.locals.EntryAttempts < 2) {
      state.StopRequest = false;
      return Outcome::RetryEntry;
    }
  }
  if (state.StopRequest) {
    if (state.FullAuto) RequestTermination(cycle);
    return Outcome::Abort;
  }
  return Outcome::Continue;
}

}  // namespace isp
