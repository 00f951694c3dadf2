// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the package may go into this device, whether it must, and whether
// the operator agrees: conflicts, older version, "the same" or an update.

#include <algorithm>
#include <array>
#include <string>

#include "common/text_format.h"
#include "cycle/cycle.h"
#include "cycle/cycle_sets.h"
#include "cycle/option_registers.h"
#include "devices/hardware_pairs.h"
#include "link/page_compare.h"
#include "net/permission_message.h"
#include "packages/device_catalogue.h"
#include "packages/identity_block.h"
#include "packages/package_loader.h"
#include "packages/service_marker.h"

namespace isp {
namespace {

constexpr std::string_view kOlderQuestion = "Firmware version in file is older than in device.\n\nContinue ?";
constexpr std::string_view kContinueQuestion = "Continue ?";

constexpr std::string_view kUnknownVersion = "?.\?\? \?\?\?\?-\?\?-\?\?";

// The module is up to date: the processor behind it takes its own package
// in a new pass, its commands inside the ISP frame.
Outcome ProcessorBehindModule(Cycle& cycle, uint16_t processor) {
  cycle.locals.LoadPackageFirst = false;
  cycle.locals.NextHidFraming = true;
  PackageContext packages = cycle.tool.ctx.Packages();
  OpenFile(packages, {}, 0, processor);
  return Outcome::NewPass;
}

// A faster line once the boot loader allows it; Next when it does not answer.
Outcome IncreaseSpeed(Cycle& cycle) {
  CycleState& state = cycle.State();
  const DeviceTypeRow& row = cycle.Row();
  if (cycle.tool.ctx.portOptions.slowMode || row.Has(kKeepsEntrySpeed) || state.ModuleVersion < "106") {
    return Outcome::Continue;
  }
  const SpeedIncrease& increase = row.increase;
  // None, or the entry asked for this speed already.
  if (increase.word == 0 || increase.word == state.EntryWord) return Outcome::Continue;
  Link& link = cycle.GetLink();
  cycle.Status().Add("Increase RS speed");
  bool acknowledged = false;
  for (int attempt = 0; attempt < 4 && !acknowledged; ++attempt) {
    if (attempt == 2) link.RSinit(increase.divisor, 'N');
    const uint8_t command[] = {':', static_cast<uint8_t>(increase.word),
                               static_cast<uint8_t>(increase.word >> 8)};
    link.SendCommand(command);
    state.Countdown = 1200;
    const std::optional<uint8_t> b = link.AwaitByte();
    acknowledged = b == kAcknowledge;
    if (!acknowledged) {
      while (!state.StopRequest && !link.TimedOut()) link.PumpStep();
    }
    if (state.StopRequest && !link.TimedOut()) return Outcome::Abort;
    state.StopRequest = false;
  }
  if (!acknowledged) return Outcome::Next;
  link.RSinit(increase.divisor, 'N');
  link.RSclear(200);
  cycle.Status().Status("ok", 4, 0);
  return Outcome::Continue;
}

constexpr std::string_view kCompanionResource = "CMPAK2";
constexpr int32_t kCompanionResourceLength = 32772;

std::string Text(const std::string& record, std::size_t count = std::string::npos) {
  return record.size() > 2 ? record.substr(2, count) : std::string();
}

std::string NameOf(uint16_t type) {
  const CatalogueEntry entry = CatalogueLookup(type);
  if (!entry.known) return "??? (" + std::to_string(type) + ")";
  return std::string(entry.label);
}

// A kind-3 version text made comparable: a version and a date gain ".000"
// after the version.
std::string Normalised(const std::string& record) {
  std::string text = Text(record, 19);
  if (text.size() >= 5 && text[4] == ' ') {
    text.resize(15);
    text.insert(4, ".000");
  }
  return text;
}

bool IsOlder(const Cycle& cycle, RecordKind device, RecordKind file) {
  const CycleState& state = cycle.State();
  const std::string& record = cycle.locals.DeviceRecord;
  if (record.size() >= 2 && record[1] == static_cast<char>(RecordKind::Block) &&
      record.compare(2, kUnknownVersion.size(), kUnknownVersion) == 0) {
    return false;
  }
  if (device == RecordKind::Table && file == RecordKind::Table) {
    return Text(record, 4) > Text(state.FileVersion, 4);
  }
  if (device == RecordKind::Block && file == RecordKind::Block) {
    return Normalised(record) > Normalised(state.FileVersion);
  }
  if (device == RecordKind::Block && file == RecordKind::Table) return true;
  if (device == RecordKind::Table && file == RecordKind::Block) {
    return state.ModuleVersion < "106" && Text(record, 4) > Text(state.FileVersion, 4);
  }
  return false;
}

bool Ask(Cycle& cycle, AnswerSlot slot, std::string_view question) {
  return AskInSlot(cycle.tool.ctx.op, cycle.State(), slot, question);
}

// What the decision's steps share: the records as the identification left
// them, and what an earlier step found for a later one.
struct Decision {
  Cycle& cycle;
  CycleState& state;
  StatusSink& status;
  const std::string& record;  // the version record of the device's program
  RecordKind deviceKind;
  RecordKind fileKind;
  uint16_t deviceHardware;
  uint16_t fileHardware;
  bool busModules;            // one of several expanders on the bus
  bool sibling = false;       // sibling hardware: only the service may release it
  bool older = false;         // the package holds an older version
};

Decision DecisionFor(Cycle& cycle) {
  CycleState& state = cycle.State();
  const std::string& record = cycle.locals.DeviceRecord;
  return Decision{cycle,
                  state,
                  cycle.Status(),
                  record,
                  RecordKindOf(record),
                  RecordKindOf(state.FileVersion),
                  state.DeviceHardwareType,
                  state.FileHardwareType,
                  IsBusModule(cycle.EffectiveType()) && state.ExpanderCount > 1};
}

// The one question of its kind: its own slot on the bus, and none at all
// for a type asked once already in this cycle.
bool AskOnce(Decision& d, AnswerSlot busSlot, AnswerSlot slot, std::string_view question) {
  if (d.busModules) return Ask(d.cycle, busSlot, question);
  if (d.cycle.Row().Has(kNoSecondQuestion) && d.cycle.locals.UpdatedEarlier) return true;
  return Ask(d.cycle, slot, question);
}

// A sibling that takes a serial number of its own: made from the time, the
// run's nonce and chance.
void NewSerial(Decision& d) {
  Host& host = d.cycle.tool.host;
  const uint32_t tick = host.TickCount();
  const auto& nonce = d.state.RunNonce;
  d.state.DeviceSerial8 = {static_cast<uint8_t>(tick >> 8), static_cast<uint8_t>(tick), nonce[1], nonce[8],
                           nonce[3], static_cast<uint8_t>(host.Random(256)),
                           static_cast<uint8_t>(host.Random(256)), static_cast<uint8_t>(host.Random(256))};
}

// The same hardware keeps the serial number its identity block carries.
void KeepSerial(Decision& d) {
  const std::vector<uint8_t>& block = d.cycle.locals.DeviceIdentityBlock;
  if (block.size() == kIdentityBlockSize) std::copy(block.end() - 8, block.end(), d.state.DeviceSerial8.begin());
}

// The rule of the device's and the package's hardware pair; true on a conflict.
bool PairConflicts(Decision& d) {
  const PairDecision pair = HardwarePairRule(d.deviceHardware, d.fileHardware);
  switch (pair.rule) {
    case PairRule::Same:
    case PairRule::Accepted:
      return false;
    case PairRule::Sibling:
      d.sibling = true;
      return false;
    case PairRule::SiblingNewSerial:
      d.sibling = true;
      NewSerial(d);
      return false;
    case PairRule::SameKeepsSerial:
      KeepSerial(d);
      return false;
    case PairRule::Overrides:
      d.status.Add(pair.warning);
      return false;
    case PairRule::Conflict:
      return true;
  }
  return false;
}

// The version records themselves rule the package out: another clock, a
// table record the hardware does not take, or a version below the floor of
// a remapped identity.
bool RecordsConflict(const Decision& d) {
  const CycleState& state = d.state;
  if (d.deviceKind == RecordKind::Table && d.fileKind == RecordKind::Table &&
      state.FileClockVariant != state.DeviceClockVariant) {
    return true;
  }
  const auto third = [](const std::string& r) { return r.size() > 2 ? r[2] : '\0'; };
  // A table record against hardware that has its own rule for them.
  const auto againstTable = [&d](Trait trait) {
    return (d.deviceKind == RecordKind::Table && TraitsFor(d.fileHardware).Has(trait)) ||
           (TraitsFor(d.deviceHardware).Has(trait) && d.fileKind == RecordKind::Table);
  };
  if (againstTable(kTableNeedsSameThird) && third(d.record) != third(state.FileVersion)) return true;
  if (againstTable(kNoTableRecords)) return true;
  const std::string_view remapFloor = TraitsFor(d.deviceHardware).remapFloor;
  return state.IdRemapped && !remapFloor.empty() && Text(state.FileVersion, remapFloor.size()) < remapFloor;
}

// Whether the package may go into this hardware at all.
Outcome CheckHardware(Decision& d) {
  const bool typeMissing = d.cycle.Row().Has(kReportsType) && d.state.ModuleDeviceType == 0;
  const bool recordsRead = d.deviceKind == RecordKind::Table || d.deviceKind == RecordKind::Block;
  const bool pairKnown = d.deviceHardware != 0 && d.fileHardware != 0;
  const bool pairConflict = (typeMissing || recordsRead) && pairKnown && PairConflicts(d);
  const bool conflict = typeMissing || pairConflict || RecordsConflict(d);
  if (!conflict || d.cycle.tool.ctx.loader.OverwriteMode) return Outcome::Continue;
  d.status.Add("Hardware");
  d.status.Status(NameOf(d.deviceHardware), 4, kAttrRed);
  d.status.Add("Firmware for");
  d.status.Status(NameOf(d.fileHardware), 4, kAttrRed);
  d.status.Add("");
  d.status.Status("Versions conflict !!!", 4, kAttrError);
  return Outcome::Finish;
}

// An older version in the package goes in only when the operator wants it.
Outcome CheckOlder(Decision& d) {
  if (d.state.RestoreDefaults && d.state.FullAuto) return Outcome::Continue;
  d.older = IsOlder(d.cycle, d.deviceKind, d.fileKind);
  if (!d.older || d.state.AutoMode) return Outcome::Continue;
  if (AskOnce(d, kSlotOlderVersionBus, kSlotOlderVersion, kOlderQuestion)) return Outcome::Continue;
  // Declined by the operator: reached, not updated (not "no ISP mode").
  d.state.ExitCode = kExitNotUpdated;
  return Outcome::Finish;
}

// The serial line of hardware that shows one.
Outcome ShowSerialLine(Decision& d) {
  if (!TraitsFor(d.fileHardware).Has(kShowsSerialLine)) return Outcome::Continue;
  std::string serial;
  for (uint8_t b : d.state.DeviceSerial8) {
    if (!serial.empty()) serial += '-';
    serial += HexText(b, 2);
  }
  d.status.Add("SN");
  d.status.Status(serial, 4, 0);
  return Outcome::Continue;
}

Outcome RaiseLineSpeed(Decision& d) { return IncreaseSpeed(d.cycle); }

// An old ISP module of the modules that need one gets its companion image first.
Outcome CompanionFirst(Decision& d) {
  CycleState& state = d.state;
  if (!TraitsFor(state.DeviceType).Has(kOldModuleCompanion) || state.ModuleVersion >= "109") {
    return Outcome::Continue;
  }
  PackageContext packages = d.cycle.tool.ctx.Packages();
  const uint16_t type = state.DeviceType;
  const uint16_t index = state.PackageIndex;
  OpenFile(packages, kCompanionResource, kCompanionResourceLength);
  d.status.Add("Program version in hardware");
  if (state.DeviceType == 0) {
    // Without its companion image the module cannot be updated: nothing is
    // written, the device restarts, and the result says "not updated".
    state.DeviceType = type;
    state.PackageIndex = index;
    d.status.Status(kFileReadError, 4, kAttrError);
    state.ExitCode = kExitNotUpdated;
    return Outcome::Finish;
  }
  ShowBothVersions(d.cycle);
  state.CompanionPending = true;
  return Outcome::Continue;
}

// Whether the version records alone tell the programs apart.
bool RecordsDiffer(const Decision& d) {
  const std::string& file = d.state.FileVersion;
  const bool deviceTable = d.deviceKind == RecordKind::Table;
  const bool deviceBlock = d.deviceKind == RecordKind::Block;
  const bool fileTable = d.fileKind == RecordKind::Table;
  const bool fileBlock = d.fileKind == RecordKind::Block;
  return (deviceTable && fileTable && Text(d.record, 4) != Text(file, 4)) ||
         (deviceBlock && fileBlock && Text(d.record) != Text(file)) || (deviceBlock && fileTable) ||
         (deviceTable && fileBlock && d.state.ModuleVersion >= "106");
}

// The device holds the package's program: the option registers decide
// whether it is "the same"; a processor behind the module then comes next.
Outcome SameProgram(Decision& d) {
  CycleState& state = d.state;
  d.status.Status("the same", 4, 0);
  const OptionRegistersResult registers = CheckOptionRegisters(d.cycle, false);
  if (state.StopRequest) return Outcome::Abort;
  if (registers == OptionRegistersResult::NeedsUpdate) {
    d.status.Status("need update", 4, 0);
    return Outcome::Continue;
  }
  state.ExitCode = ExitCodeWithRegion(kExitSame, state.RegionCode);
  const uint16_t processor = TraitsFor(state.DeviceType).processorBehind;
  if (processor != 0 && d.cycle.tool.ctx.packageSet.HasFlag(processor)) {
    return ProcessorBehindModule(d.cycle, processor);
  }
  return Outcome::Finish;
}

// Records that look alike are held against the device's pages.
Outcome CompareWithDevice(Decision& d) {
  if (RecordsDiffer(d)) return Outcome::Continue;
  const bool same = ComparePages(d.cycle.GetLink(), d.cycle.tool.ctx.image, "Comparing", false);
  if (d.state.StopRequest) return Outcome::Abort;
  if (same) return SameProgram(d);
  d.status.Status("new", 4, 0);
  return Outcome::Continue;
}

// An update from 1.00 of the types that lose their settings by it.
bool LosesSettings(const Decision& d) {
  const std::string device = Text(d.record, 4);
  return device != Text(d.state.FileVersion, 4) && TraitsFor(d.state.DeviceType).Has(kSettingsLossFrom100) &&
         device == "1.00";
}

bool OperatorAgrees(Decision& d) {
  if (d.state.CompanionPending) {
    return Ask(d.cycle, kSlotIspModuleUpdate, "ISP module should be updated.  Continue ?");
  }
  if (LosesSettings(d)) {
    return Ask(d.cycle, kSlotSettingsLoss, "Updating firmware will result in settings loss.  Continue ?");
  }
  // The operator took the older version already.
  if (d.older) return true;
  return AskOnce(d, kSlotContinueBus, kSlotContinue, kContinueQuestion);
}

// The operator's word, in a run with one.
Outcome AskOperator(Decision& d) {
  d.state.ExitCode = kExitNotUpdated;
  if (d.state.AutoMode || d.state.SecondPass) return Outcome::Continue;
  return OperatorAgrees(d) ? Outcome::Continue : Outcome::Finish;
}

// Language pairs that count as one language.
constexpr std::array<std::array<uint8_t, 2>, 2> kAlikeLanguages = {{{2, 3}, {9, 15}}};

bool LanguageChanges(const CycleState& state) {
  if (state.DeviceLanguage == 255 || state.DeviceLanguage == state.FileLanguage) return false;
  const auto in = [](uint8_t language, const std::array<uint8_t, 2>& pair) {
    return language == pair[0] || language == pair[1];
  };
  return std::none_of(kAlikeLanguages.begin(), kAlikeLanguages.end(), [&](const std::array<uint8_t, 2>& pair) {
    return in(state.DeviceLanguage, pair) && in(state.FileLanguage, pair);
  });
}

// Another language and sibling hardware need the permission service's release.
Outcome ReleaseIfNeeded(Decision& d) {
  if (!LanguageChanges(d.state) && !d.sibling) return Outcome::Continue;
  const IspContext& ctx = d.cycle.tool.ctx;
  bool released = false;
  if (d.sibling || ServiceMarkerPresent(ctx.sources.serviceMarkerPath, ctx.values.serviceMarkerText)) {
    released = d.cycle.tool.permission.AskRelease(
        ReleaseDescription(NameOf(d.deviceHardware), Text(d.record)),
        ReleaseDescription(NameOf(d.fileHardware), Text(d.state.FileVersion)), !d.sibling);
    if (d.state.StopRequest) return Outcome::Abort;
  }
  if (released) return Outcome::Continue;
  d.status.Add("");
  d.status.Status(d.sibling ? "Versions conflict !!!" : "Language versions conflict !!!", 4, kAttrError);
  return Outcome::Finish;
}

using DecisionStep = Outcome (*)(Decision&);

// The decision's steps in their order; the first that does not continue
// ends it with its outcome.
constexpr std::array<DecisionStep, 8> kDecisionSteps = {
    CheckHardware,      // the hardware pair and the records' rules
    CheckOlder,         // an older version, on the operator's word
    ShowSerialLine,     // "SN" for hardware that shows one
    RaiseLineSpeed,     // a faster line where the boot loader allows it
    CompanionFirst,     // an old ISP module's companion image
    CompareWithDevice,  // "the same" or "new"
    AskOperator,        // the operator's word on the update
    ReleaseIfNeeded,    // the permission service for language and siblings
};

}  // namespace

Outcome CheckAndDecide(Cycle& cycle) {
  Decision decision = DecisionFor(cycle);
  for (DecisionStep step : kDecisionSteps) {
    if (const Outcome outcome = step(decision); outcome != Outcome::Continue) return outcome;
  }
  return Outcome::Continue;
}

Outcome ReportNeededUpdate(Cycle& cycle) {
  CycleState& state = cycle.State();
  // The records are padded to one length for the panel's columns.
  const auto unpadded = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  state.NeedsUpdateFrom = unpadded(Text(cycle.locals.DeviceRecord));
  state.NeedsUpdateTo = unpadded(Text(state.FileVersion));
  cycle.Status().Add("needs update: " + state.NeedsUpdateFrom + " -> " + state.NeedsUpdateTo);
  state.ExitCode = kExitNotUpdated;
  return Outcome::Finish;
}

}  // namespace isp
