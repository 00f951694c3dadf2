// SPDX-License-Identifier: GPL-2.0-or-later
#include "procedures/expander_discovery.h"

#include <array>
#include <string>

#include "common/ask_with_memory.h"
#include "packages/identity_block.h"
#include "procedures/expander_list.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr uint16_t kAddressCount = static_cast<uint16_t>(kExpanderAddressCount);
constexpr uint16_t kFirstSplit = 512;  // the first round halves the address space
constexpr int kRounds = 10;
constexpr int kProbeAttempts = 3;
// A probe waits 80 ms: Countdown from 280 until it falls below 200.
constexpr uint32_t kProbeCountdown = 280;
constexpr uint8_t kAnsweredBytes = 2;

constexpr uint8_t kEnterIsp = 0xA4;
constexpr uint8_t kRestart = 0xF4;
constexpr uint8_t kIdentify = 'Y';
constexpr uint8_t kReadBlock = 'W';

constexpr int kEntryBroadcasts = 10;
constexpr uint32_t kFirstEntryDrainMs = 860;
constexpr uint32_t kEntryDrainStepMs = 60;
constexpr uint32_t kRestartDrainMs = 2400;
constexpr int kLateEntries = 5;
constexpr uint32_t kFirstLateDrainMs = 600;
constexpr uint32_t kLateDrainStepMs = 100;
constexpr uint32_t kRefreshDrainMs = 100;
constexpr uint32_t kRefreshEvery = 5;  // an entry to everyone before every fifth expander

constexpr int kBlockAttempts = 3;
// An answer is awaited for 300 ms: Countdown from 500 until below 200.
constexpr uint32_t kAnswerCountdown = 500;
constexpr std::size_t kBlockAnswerSize = kIdentityBlockSize + 1;

constexpr std::string_view kNoExpander = "No expander was found.";
constexpr std::string_view kCaption = "Choose expanders to update";

struct Discovery {
  Link& link;
  CycleState& state;
  StatusSink& status;
};

// Reads and discards input for `ms`, ending early on a stop.
void Drain(Link& link, uint32_t ms) {
  uint32_t done = 0;
  while (done < ms && !link.State().StopRequest) {
    constexpr uint32_t kSlice = 100;
    const auto slice = static_cast<uint16_t>(std::min(kSlice, ms - done));
    // Credits at least 1 ms per call, so the loop ends even if RSclear reports 0; slices of at
    // most 100 ms let a stop be noticed in between.
    done += std::max<uint32_t>(link.RSclear(slice), 1);
  }
}

void SendByte(Link& link, uint8_t byte) {
  const uint8_t message[] = {byte};
  link.SendFrame(message);
}

void PumpOnce(Link& link) {
  link.State().Countdown = 0;
  link.PumpStep();
}

// One probe: true when two or more bytes came back within 80 ms. A probe
// takes its 80 ms and no more: a pump step that finds no running countdown,
// or one that has just counted the countdown below its bound, would pause
// 10 ms more (the pause of loops paced by the clock), and a search makes
// hundreds of probes.
bool ProbeAnswered(Link& link, uint8_t command, uint16_t mask, uint16_t prefix) {
  CycleState& state = link.State();
  // Countdown 0 and one pump step, which handles what is pending and goes on.
  state.Countdown = 0;
  link.PumpStep(0);
  const uint8_t probe[] = {command, static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask),
                           static_cast<uint8_t>(prefix >> 8), static_cast<uint8_t>(prefix)};
  link.SendFrame(probe);
  state.Countdown = kProbeCountdown;
  while (state.Countdown >= kTimedOutBelow && !state.StopRequest) {
    // The first step sleeps until the bound is reached or input comes; the
    // second counts that time on the countdown without sleeping again.
    link.PumpStep();
    link.PumpStep(0);
    uint8_t discarded = 0;
    while (link.ReceiveByteInStep(discarded)) {
    }
  }
  return link.ReplyByteCount() >= kAnsweredBytes;
}

bool AnyAlive(const std::vector<ExpanderRecord>& table, uint16_t prefix, uint16_t step) {
  for (uint16_t a = prefix; a < prefix + step; ++a) {
    if (table[a].typeOrState != kExpanderNoAnswer) return true;
  }
  return false;
}

// The identify answer of the addressed expander: its normalized form when
// three answers in a row agreed, nothing otherwise.
std::optional<IdentifyAnswer> IdentifyAgreed(Link& link) {
  IdentifyTally tally;
  for (int attempt = 0; attempt < IdentifyTally::kAttempts && !tally.Agreed(); ++attempt) {
    SendByte(link, kIdentify);
    const std::vector<uint8_t> answer = ReceiveUpTo(link, kIdentifyAnswerSize, kAnswerCountdown);
    if (link.State().StopRequest) return std::nullopt;
    tally.Add(answer);
  }
  return tally.Result();
}

// Tries up to three times, until an answer of the full size arrives. When none does, the record
// keeps the version and language it had.
void ReadIdentityBlock(Link& link, ExpanderRecord& record) {
  for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
    SendByte(link, kReadBlock);
    const std::vector<uint8_t> answer = ReceiveUpTo(link, kBlockAnswerSize, kAnswerCountdown);
    if (link.State().StopRequest) return;
    if (TakeIdentityAnswer(answer, record)) return;
  }
}

// Step 2: every expander is told to enter ISP mode, ten times, with shorter
// pauses each time.
void BroadcastEntry(Link& link) {
  link.Status().Add("Starting ISP mode");
  for (int t = 0; t < kEntryBroadcasts; ++t) {
    link.Status().Progress(static_cast<uint32_t>(t), kEntryBroadcasts - 1, 1);
    SendByte(link, kEnterIsp);
    Drain(link, kFirstEntryDrainMs - kEntryDrainStepMs * static_cast<uint32_t>(t));
    if (link.State().StopRequest) return;
    PumpOnce(link);
  }
  link.Status().Status("ok", 4, 0);
}

// Identifies one expander and reads its version.
void IdentifyOne(Link& link, ExpanderRecord& record, bool late, uint32_t done, bool firstLate) {
  CycleState& state = link.State();
  if (late && firstLate) {
    // Restart everyone, so that the ones that missed the entry hear it next.
    state.BusAddress = kAllExpanders;
    // Runs once, before the first late expander. A restart reaches everyone, so the expanders of
    // the first pass have to be finished by then.
    for (int i = 0; i < 2 && !state.StopRequest; ++i) {
      SendByte(link, kRestart);
      Drain(link, kRestartDrainMs);
    }
  }
  if (!late && done % kRefreshEvery == kRefreshEvery - 1) {
    // Goes to whoever the last frame went to.
    SendByte(link, kEnterIsp);
    Drain(link, kRefreshDrainMs);
  }
  if (state.StopRequest) return;
  // The address is the record's index, so the record must be an element of state.ExpanderTable and
  // not a copy.
  state.BusAddress = static_cast<uint16_t>(&record - state.ExpanderTable.data());
  if (late) {
    for (int s = 0; s < kLateEntries && !state.StopRequest; ++s) {
      SendByte(link, kEnterIsp);
      Drain(link, kFirstLateDrainMs - kLateDrainStepMs * static_cast<uint32_t>(s));
      PumpOnce(link);
    }
  }
  if (state.StopRequest) return;
  const std::optional<IdentifyAnswer> answer = IdentifyAgreed(link);
  // Tested before the answer is used, because a stop also gives an empty answer, which would be
  // recorded as a conflict.
  if (state.StopRequest) return;
  record.typeOrState = answer ? IdentifyAnswerType(*answer) : kExpanderConflict;
  if (record.typeOrState != kExpanderCandidate && record.typeOrState != kExpanderConflict) {
    ReadIdentityBlock(link, record);
  }
}

// The operator's choice; an automatic run takes the preselection.
void Choose(Link& link, Operator& op, const PackageSet& packages) {
  CycleState& state = link.State();
  std::vector<ExpanderChoiceLine> lines = BuildExpanderList(state.ExpanderTable, packages.CaptionList);
  int enabled = 0;
  for (const ExpanderChoiceLine& line : lines) enabled += line.enabled ? 1 : 0;
  if (!state.AutoMode) {
    for (;;) {
      // The dialog works on a copy, so a cancel drops the edits; after an OK the ticks are kept,
      // and a list shown again starts from them.
      std::vector<ExpanderChoiceLine> shown = lines;
      if (!op.ChooseExpanders(kCaption, shown)) {
        state.StopRequest = true;
        return;
      }
      bool anyChecked = false;
      for (const ExpanderChoiceLine& line : shown) anyChecked = anyChecked || (line.enabled && line.checked);
      lines = std::move(shown);
      // OK with nothing ticked shows the list again, unless no line can be ticked, when cancelling
      // would be the only way out.
      if (enabled == 0 || anyChecked) break;
    }
  }
  state.ExpanderChoice = std::move(lines);
  state.ExpanderCount = enabled;
}

}  // namespace

uint32_t SearchBus(Link& link, std::string_view title, std::vector<ExpanderRecord>& table,
                   uint8_t command) {
  CycleState& state = link.State();
  // Every address starts as a candidate and is struck off by silence, so it survives only if each
  // range that holds it answered. The table must already have 1024 entries, as nothing here
  // resizes it.
  for (ExpanderRecord& record : table) record = ExpanderRecord{kExpanderCandidate, {}, 255, 0};
  link.Status().Add(title);
  uint32_t probes = 0;
  uint16_t mask = kFirstSplit;
  uint16_t step = kFirstSplit;
  // Ten rounds, with step going from 512 down to 1 and then to 0. With one expander at address 5
  // and no lost answers, each round costs one probe for the range that holds it and three for the
  // silent one, 40 in all; an empty bus costs 6.
  for (int round = 0; step != 0; ++round) {
    link.Status().Progress(static_cast<uint32_t>(round), kRounds, 1);
    for (uint16_t prefix = 0; prefix < kAddressCount; prefix += step) {
      if (!AnyAlive(table, prefix, step)) continue;
      bool answered = false;
      for (int attempt = 0; attempt < kProbeAttempts && !answered; ++attempt) {
        ++probes;
        answered = ProbeAnswered(link, command, mask, prefix);
        if (state.StopRequest) return probes;
      }
      // Three silences in a row clear the whole range, and later rounds skip it through AnyAlive;
      // a single answer keeps it.
      if (!answered) {
        for (uint16_t a = prefix; a < prefix + step; ++a) table[a].typeOrState = kExpanderNoAnswer;
      }
    }
    // The mask gains the next lower bit as the step halves: 0x200, 0x300, 0x380, down to 0x3FF
    // with step 1, where a probe names a single address.
    mask = static_cast<uint16_t>(mask | mask >> 1);
    step = static_cast<uint16_t>(step >> 1);
  }
  link.Status().Progress(100, 100, 1);
  return probes;
}

void DiscoverExpanders(Link& link, Operator& op, const PackageSet& packages) {
  CycleState& state = link.State();
  std::vector<ExpanderRecord>& tableB = state.ExpanderTable;
  std::vector<ExpanderRecord> tableA(kExpanderAddressCount);
  state.ExpanderChoice.clear();
  state.ExpanderCount = 0;

  // Stays in force until the first expander is identified, so both searches and the entry
  // broadcasts go to everyone.
  state.BusAddress = kAllExpanders;
  SearchBus(link, "Expanders identification 1/2", tableA, kProbeNormalMode);
  if (state.StopRequest) return;
  BroadcastEntry(link);
  if (state.StopRequest) return;
  SearchBus(link, "Expanders identification 2/2", tableB, kProbeIspMode);
  if (state.StopRequest) return;

  std::array<bool, kExpanderAddressCount> late{};
  uint32_t count = 0;
  for (std::size_t a = 0; a < kExpanderAddressCount; ++a) {
    // Heard in normal mode but silent after the broadcasts: it stays a candidate and is marked
    // late for the second pass.
    if (tableA[a].typeOrState == kExpanderCandidate && tableB[a].typeOrState == kExpanderNoAnswer) {
      tableB[a].typeOrState = kExpanderCandidate;
      late[a] = true;
    }
    if (tableB[a].typeOrState != kExpanderNoAnswer) ++count;
  }
  if (count == 0) {
    if (!state.AutoMode) AskWithMemory(op, kNoExpander, 0, state.AnswerMemory[kSlotNoExpander]);
    link.Status().Add(kNoExpander);
    state.StopRequest = true;
    state.UserStop = true;
    return;
  }

  link.Status().Add("Reading expander versions");
  uint32_t done = 0;
  for (int pass = 0; pass < 2; ++pass) {
    bool firstOfPass = true;
    for (std::size_t a = 0; a < kExpanderAddressCount; ++a) {
      // Pass 0 takes the addresses that are not late and pass 1 the late ones, so none is
      // identified twice, even if its type stays equal to kExpanderCandidate.
      if (tableB[a].typeOrState != kExpanderCandidate || late[a] != (pass == 1)) continue;
      link.Status().Progress(done, count, 1);
      IdentifyOne(link, tableB[a], pass == 1, done, firstOfPass);
      if (state.StopRequest) return;
      firstOfPass = false;
      ++done;
    }
  }
  link.Status().Progress(100, 100, 1);
  Choose(link, op, packages);
}

}  // namespace isp
