// SPDX-License-Identifier: GPL-2.0-or-later
// ISP confirmation, speed raise, identification and the version read: after
// this phase the cycle knows the boot loader, the device and its program.

#include <array>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "cycle/expander_loop.h"
#include "cycle/identify.h"
#include "cycle/region_checks.h"
#include "packages/device_catalogue.h"
#include "packages/identity_block.h"
#include "packages/package_loader.h"
#include "packages/version_lookup.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr std::string_view kStartIspLine = "Start ISP mode\r\n";
constexpr uint32_t kReadyWordWaitMs = 1400;
constexpr uint32_t kVersionReadWaitMs = 1200;
// Start value of the sum in ReadVersionBlock: 64 zero bytes would need the check byte 13.
constexpr uint8_t kVersionBlockCheckBase = 13;
// An automatic run has nobody to press Stop. One round is a drain of 60 ms and
// a wait of about one second; a healthy boot loader answers the first, and
// even a line that spoils one byte in a hundred loses a 65-byte block only
// every other round, so ten lost rounds in a row are a device that is gone.
constexpr int kAutomaticVersionRounds = 10;

// An automatic run ends a read that got no good answer in its rounds, or
// whose timing command went unacknowledged (which stops an automatic run):
// the device stopped answering.
bool GiveUpVersionRead(CycleState& state, int round, bool timingAcknowledged) {
  // An attended run does not give up here; its operator can stop it.
  if (!state.AutoMode) return false;
  // With the timing acknowledged, rounds 1 to 9 go on and the tenth gives up.
  if (timingAcknowledged ? round < kAutomaticVersionRounds : !state.UserStop) return false;
  state.GaveUp = DeviceLost::StoppedAnswering;
  state.StopRequest = true;
  return true;
}

// Some families accept the word anywhere in the text, the others only as the whole text, which is
// why ConfirmIsp must not read past it.
bool ReadyWordSeen(const FamilyInfo& info, const std::string& text) {
  if (info.readyWordIsSubstring) return text.find(info.readyWord) != std::string::npos;
  return text == info.readyWord;
}

Outcome ConfirmIsp(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  const DeviceTypeRow& row = cycle.Row();
  if (row.IsHid()) return Outcome::Continue;
  if (state.RestartMode && row.Has(kNoConfirmOnRestart)) return Outcome::Continue;
  if (!row.Has(kNoStartLine)) {
    link.SendFrame(std::vector<uint8_t>(kStartIspLine.begin(), kStartIspLine.end()));
  }
  const FamilyInfo& info = GetFamilyInfo(*state.ProcessorFamily);
  state.Countdown = kReadyWordWaitMs;
  std::string text;
  while (!ReadyWordSeen(info, text)) {
    if (state.StopRequest || link.TimedOut()) {
      // The step line shows that the boot loader never answered; the next
      // package's cycle would otherwise leave it without a result.
      if (!state.UserStop) cycle.Status().Status("?", 4, 0);
      if (state.FullAuto) RequestTermination(cycle);
      return Outcome::Abort;
    }
    link.PumpStep();
    uint8_t b = 0;
    while (!ReadyWordSeen(info, text) && link.ReceiveByteInStep(b)) {
      text.push_back(static_cast<char>(b));
      if (text.size() > 9) text.erase(0, text.size() - 9);
    }
  }
  if (row.Has(kShowsCardAddress) && !state.RestartMode) {
    cycle.Status().Status("ok #" + std::to_string(state.BusAddress), 4, 0);
  } else {
    cycle.Status().Status("ok", 4, 0);
  }
  return Outcome::Continue;
}

// Devices that come back as another USB serial port in ISP mode: the port
// must vanish for four polls, then be back and open for six.
Outcome AwaitReenumeration(Cycle& cycle) {
  CycleState& state = cycle.State();
  const DeviceTypeRow& row = cycle.Row();
  if (state.RestartMode || !row.Has(kReenumerates)) return Outcome::Continue;
  Link& link = cycle.GetLink();
  Host& host = cycle.tool.host;
  const bool told = row.Has(kAsksReplug);
  for (int i = 0; i < 3; ++i) link.RSdone();
  state.Countdown = 58000;
  if (told) cycle.Status().Add("Unplug the USB cable");
  // Counts polls in a row without the port. One sighting sets it back to 0, so a short flicker
  // does not pass for the unplugging; four polls take at least 500 ms.
  int absent = 0;
  while (absent < 4) {
    host.Sleep(125);
    link.PumpStep();
    if (state.StopRequest) return Outcome::Abort;
    absent = link.SelectedPortExists() ? 0 : absent + 1;
  }
  if (told) {
    cycle.Status().Status("ok", 4, 0);
    cycle.Status().Add("Plug the USB cable");
  }
  int present = 0;
  while (present < 6) {
    host.Sleep(125);
    link.PumpStep();
    if (state.StopRequest) return Outcome::Abort;
    present = link.SelectedPortExists() ? present + 1 : 0;
    // From the fourth sighting in a row the port must also open. The count goes 1, 2, 3, then 4
    // and 5 with the first good opening, then 6 and 7 with the second, which ends the loop. A
    // failed opening or a missing port starts again from 0.
    if (present >= 4) {
      present = link.RSinit(kBaud115200, 'N') ? present + 1 : 0;
      host.Sleep(125);
    }
  }
  if (told) cycle.Status().Status("ok", 4, 0);
  return Outcome::Continue;
}

// Slow mode, or a row without a line for the raise, keeps the present speed.
Outcome RaiseSpeed(Cycle& cycle) {
  if (cycle.tool.ctx.portOptions.slowMode) return Outcome::Continue;
  const SpeedRaise& raise = cycle.Row().raise;
  if (raise.line.empty()) return Outcome::Continue;
  Link& link = cycle.GetLink();
  cycle.Status().Add(raise.line);
  // The command must be acknowledged at the old speed before this side changes over; switching
  // first would lose the acknowledgement.
  link.SendAcked(raise.command, false);
  if (cycle.StopRequested()) return Outcome::Abort;
  link.RSinit(raise.divisor, 'N');
  // Drains the line for 200 ms, so that bytes from the changeover are not taken for an answer.
  link.RSclear(200);
  cycle.Status().Status("ok", 4, 0);
  return Outcome::Continue;
}

// Only F256 and F512 with module version 103 or later get a key. Versions are three-character
// strings, so comparing them as text orders them like numbers, and the unknown version "000" is
// left out.
Outcome SendStreamKey(Cycle& cycle) {
  CycleState& state = cycle.State();
  const std::optional<Family> family = state.ProcessorFamily;
  if ((family != Family::F256 && family != Family::F512) || state.ModuleVersion < "103") {
    return Outcome::Continue;
  }
  const SharedValues& values = cycle.tool.ctx.values;
  const uint8_t check = family == Family::F512 ? values.streamKeyCheckF512 : values.streamKeyCheckF256;
  std::vector<uint8_t> key = {'('};
  uint8_t sum = 0;
  for (int i = 0; i < 7; ++i) {
    key.push_back(static_cast<uint8_t>(cycle.tool.host.Random(256)));
    sum = static_cast<uint8_t>(sum + key.back());
  }
  // Makes the eight bytes add up to the family's check value modulo 256. With a check of 20 and a
  // sum of 250 the last byte is 26, as 250 + 26 = 276 leaves 20.
  key.push_back(static_cast<uint8_t>(check - sum));
  Link& link = cycle.GetLink();
  link.SendAcked(key, false);
  if (state.StopRequest) return Outcome::Abort;
  key[0] = 'T';
  // The second message repeats the eight bytes inverted, 0x3C as 0xC3, behind its own letter,
  // which is not inverted.
  for (std::size_t i = 1; i < key.size(); ++i) key[i] = static_cast<uint8_t>(~key[i]);
  link.SendAcked(key, false);
  return state.StopRequest ? Outcome::Abort : Outcome::Continue;
}

// 64 bytes and their check from "W"; empty on a stop.
std::vector<uint8_t> ReadVersionBlock(Cycle& cycle, bool withTiming) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  for (int round = 1;; ++round) {
    // Late bytes of a failed round would shift the next block, so each round starts with a drained
    // link.
    link.RSclear(60);
    if (withTiming) {
      const bool acknowledged = link.SendTiming(5);
      if (!acknowledged) GiveUpVersionRead(state, round, false);
      if (state.StopRequest) return {};
    }
    static constexpr uint8_t kRead[] = {'W'};
    link.SendCommand(kRead);
    std::vector<uint8_t> block = ReceiveUpTo(link, kIdentityBlockSize + 1, kVersionReadWaitMs);
    // A stop without an expired wait is a real one. A stop that comes with a time-out only costs
    // this round, and the flag is cleared below before the next.
    if (state.StopRequest && !link.TimedOut()) return {};
    if (block.size() == kIdentityBlockSize + 1) {
      uint8_t sum = kVersionBlockCheckBase;
      for (std::size_t i = 0; i < kIdentityBlockSize; ++i) sum = static_cast<uint8_t>(sum + block[i]);
      // The 65th byte must equal 13 plus the sum of the 64 data bytes, modulo 256. It is then
      // removed, so the caller gets exactly 64 bytes.
      if (sum == block.back()) {
        block.pop_back();
        return block;
      }
    }
    state.StopRequest = false;
    if (GiveUpVersionRead(state, round, true)) return {};
  }
}

// Asks until two bytes arrive with their complements, then looks the version up by that
// fingerprint. It is the only reader here that sets ClockVariant from the device's own value.
Outcome ReadFingerprintVersion(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  for (int round = 1;; ++round) {
    if (!link.SendTiming(5)) GiveUpVersionRead(state, round, false);
    if (state.StopRequest) return Outcome::Abort;
    static constexpr uint8_t kVersionPage[] = {'L', 0x80, 0xFF};
    link.SendCommand(kVersionPage);
    const std::vector<uint8_t> answer = ReceiveUpTo(link, 4, kVersionReadWaitMs);
    if (state.StopRequest && !link.TimedOut()) return Outcome::Abort;
    // Bytes 2 and 3 must be the inverse of bytes 0 and 1: 12 34 ED CB in hexadecimal passes and
    // gives the fingerprint 0x1234.
    if (answer.size() == 4 && answer[2] == static_cast<uint8_t>(~answer[0]) &&
        answer[3] == static_cast<uint8_t>(~answer[1])) {
      const uint16_t fingerprint = static_cast<uint16_t>(answer[0] << 8 | answer[1]);
      const VersionLookupResult found =
          LookupVersion({}, fingerprint, cycle.tool.ctx.values.fingerprints);
      cycle.locals.DeviceRecord = found.record;
      state.DeviceLanguage = found.language;
      state.DeviceClockVariant = found.clockVariant;
      // A lookup that names no device type leaves 0.
      state.DeviceHardwareType = found.deviceType.value_or(0);
      state.ClockVariant = state.DeviceClockVariant != 0;
      return Outcome::Continue;
    }
    state.StopRequest = false;
    if (GiveUpVersionRead(state, round, true)) return Outcome::Abort;
  }
}

void TakeIdentityBlock(Cycle& cycle, const std::vector<uint8_t>& block) {
  CycleState& state = cycle.State();
  std::array<uint8_t, kIdentityBlockSize> bytes{};
  // The array has a fixed size, so the block must not be longer than kIdentityBlockSize;
  // ReadVersionBlock returns either that size or nothing, and the callers sort out the empty case.
  std::copy(block.begin(), block.end(), bytes.begin());
  const IdentityResult parsed = ParseIdentityBlock(bytes);
  cycle.locals.DeviceIdentityBlock = block;
  cycle.locals.DeviceRecord = parsed.record;
  state.DeviceHardwareType = parsed.deviceType;
  state.DeviceLanguage = parsed.language;
}

Outcome ReadVersion(Cycle& cycle) {
  CycleState& state = cycle.State();
  const Family family = *state.ProcessorFamily;
  // Both are emptied first, because the check at the end reads the record even when no block was
  // read, and a record left from an earlier pass would mislead it.
  cycle.locals.DeviceRecord.clear();
  cycle.locals.DeviceIdentityBlock.clear();
  if (family != Family::F256 && family != Family::F512) {
    const std::vector<uint8_t> block = ReadVersionBlock(cycle, false);
    if (block.empty()) return Outcome::Abort;
    TakeIdentityBlock(cycle, block);
    return Outcome::Continue;
  }
  // F256 and F512 modules give a block only from version 106. Older ones, and those whose block
  // does not yield a block record, go on to the fingerprint. The other families have no such
  // second way.
  if (state.ModuleVersion >= "106") {
    const std::vector<uint8_t> block = ReadVersionBlock(cycle, true);
    if (block.empty()) return Outcome::Abort;
    // Stands only if the block is accepted; the fingerprint read replaces it.
    state.DeviceClockVariant = 1;
    TakeIdentityBlock(cycle, block);
  }
  if (RecordKindOf(cycle.locals.DeviceRecord) != RecordKind::Block) return ReadFingerprintVersion(cycle);
  return Outcome::Continue;
}

// Opens the package again for the hardware type just found, once for each companion group with a
// member in the set. The caption is released only for that time and is frozen afterwards whatever
// it was before.
void LoadCompanionForHardware(Cycle& cycle) {
  IspContext& ctx = cycle.tool.ctx;
  const PackageSet& set = ctx.packageSet;
  for (const CompanionGroup& group : kCompanionGroups) {
    if (!set.AnyFlag(group.members)) continue;
    ctx.loader.CaptionFrozen = false;
    PackageContext packages = ctx.Packages();
    OpenFile(packages, {}, 0, ctx.state.DeviceHardwareType);
    ctx.loader.CaptionFrozen = true;
  }
}

}  // namespace

void ShowBothVersions(Cycle& cycle) {
  const CycleState& state = cycle.State();
  // The first two characters of a record are its type and kind, not text, so they are cut off. A
  // record with nothing more shows as blanks.
  std::string device = cycle.locals.DeviceRecord.size() > 2 ? cycle.locals.DeviceRecord.substr(2) : "";
  std::string file = state.FileVersion.size() > 2 ? state.FileVersion.substr(2) : "";
  // Both texts are padded to the longer one, so texts of 10 and 14 characters both take 14
  // columns.
  const std::size_t width = std::max(device.size(), file.size());
  device.resize(width, ' ');
  file.resize(width, ' ');
  cycle.Status().Status(device, 4, 0);
  cycle.Status().Add("Program version in file");
  cycle.Status().Status(file, 4, 0);
}

// The order matters: the boot loader is confirmed and the keys exchanged before the speed is
// raised, and the module version is settled before the stream key and the version read, which both
// depend on it. Most steps end the phase by returning anything but Continue.
Outcome ConfirmAndIdentify(Cycle& cycle) {
  CycleState& state = cycle.State();
  Link& link = cycle.GetLink();
  if (Outcome o = ConfirmIsp(cycle); o != Outcome::Continue) return o;
  if (Outcome o = AwaitReenumeration(cycle); o != Outcome::Continue) return o;
  // A prompt the boot loader repeated must not shift the acknowledgements.
  link.RSclear(0);
  // A failed key exchange alone does not end the phase; only a stop request does.
  if (!link.KeyExchange() && state.StopRequest) return Outcome::Abort;
  if (state.StopRequest) return Outcome::Abort;
  state.IspReached = true;
  if (Outcome o = RaiseSpeed(cycle); o != Outcome::Continue) return o;
  if (cycle.Row().Has(kBusExpander)) ShowExpanderLine(cycle);

  cycle.Status().Add("ISP module version");
  const Identification id = Identify(cycle, 0, 0);
  if (state.StopRequest) return Outcome::Abort;
  // An unidentified module returns Next, not Abort, which is kept for a stop.
  if (!id.ok) return Outcome::Next;
  state.ModuleDeviceType = id.deviceType;
  if (TraitsFor(link.EffectiveType(state.ModuleDeviceType)).Has(kBusExpander)) {
    if (Outcome o = LoadExpanderPackage(cycle); o != Outcome::Continue) return o;
  }

  state.OptionRegsTries = 0;
  state.ModuleVersionExtra.clear();
  state.LastOptionRegs.clear();
  // Stays if the version is unknown. As text it is below "103" and "106", so neither the stream
  // key nor the timed block read is used.
  state.ModuleVersion = "000";
  if (link.TimedOut()) {
    cycle.Status().Status("unknown", 4, kAttrError);
  } else {
    // Picks the digits around the point: a reply beginning "W1.05" gives "105".
    state.ModuleVersion = {id.reply[1], id.reply[3], id.reply[4]};
    // A reply that begins with a minus counts as 103: new enough for the stream key, too old for
    // the block read.
    if (id.reply[0] == '-') state.ModuleVersion = "103";
    if (Outcome o = RegionAndFloorChecks(cycle); o != Outcome::Continue) return o;
  }
  if (Outcome o = SendStreamKey(cycle); o != Outcome::Continue) return o;

  state.KeepAliveTicks = 8;
  state.ClockVariant = false;
  cycle.Status().Add("Program version in hardware");
  if (Outcome o = ReadVersion(cycle); o != Outcome::Continue) return o;

  // A type reported by the module overrides what the version read found, and the clock variant is
  // decided afresh below.
  if (state.ModuleDeviceType != 0) {
    state.ClockVariant = false;
    std::string& record = cycle.locals.DeviceRecord;
    const char low = static_cast<char>(state.ModuleDeviceType & 0xFF);
    if (RecordKindOf(record) == RecordKind::Block) {
      // The record has one byte for the type, so only the low 8 bits fit; DeviceHardwareType takes
      // the full value.
      record[0] = low;
    } else {
      // The backslashes keep two question marks and a dash from being read as a trigraph, which
      // would turn them into a tilde. The text is then filled to 49 characters.
      std::string text = "?.\?\? \?\?\?\?-\?\?-\?\?";
      text.resize(49, ' ');
      record = MakeRecord(static_cast<uint8_t>(low), RecordKind::Block, text);
    }
    state.DeviceHardwareType = state.ModuleDeviceType;
  }
  const uint16_t alias = TraitsFor(state.DeviceType).hardwareAlias;
  // Hardware that reports the alias of the selected type is treated as that type from here on,
  // including the companion loading that follows.
  if (alias != 0 && state.DeviceHardwareType == alias) state.DeviceHardwareType = state.DeviceType;
  LoadCompanionForHardware(cycle);
  if (RecordKindOf(cycle.locals.DeviceRecord) == RecordKind::Block &&
      TraitsFor(state.DeviceHardwareType).Has(kClockVariantHardware)) {
    state.ClockVariant = true;
  }
  // Comes after the hardware's rule and so wins: hardware with a clock variant and a package
  // without one end with false.
  if (RecordKindOf(state.FileVersion) == RecordKind::Block &&
      TraitsFor(state.FileHardwareType).Has(kNoClockVariantPackage)) {
    state.ClockVariant = false;
  }
  ShowBothVersions(cycle);
  return Outcome::Continue;
}

}  // namespace isp
