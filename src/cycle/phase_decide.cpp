// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the package may go into this device, whether it must, and whether
// the operator agrees: conflicts, older version, "the same" or an update.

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

}  // namespace

Outcome CheckAndDecide(Cycle& cycle) {
  CycleState& state = cycle.State();
  StatusSink& status = cycle.Status();
  const std::string& record = cycle.locals.DeviceRecord;
  const RecordKind deviceKind = RecordKindOf(record);
  const RecordKind fileKind = RecordKindOf(state.FileVersion);
  const uint16_t d = state.DeviceHardwareType;
  const uint16_t f = state.FileHardwareType;
  const bool busModules = IsBusModule(cycle.EffectiveType()) && state.ExpanderCount > 1;

  // 1. Hardware.
  bool conflict = cycle.Row().Has(kReportsType) && state.ModuleDeviceType == 0;
  bool sibling = false;
  if ((conflict || deviceKind == RecordKind::Table || deviceKind == RecordKind::Block) && d != 0 && f != 0) {
    const PairDecision pair = HardwarePairRule(d, f);
    switch (pair.rule) {
      case PairRule::Same:
      case PairRule::Accepted:
        break;
      case PairRule::Sibling:
        sibling = true;
        break;
      case PairRule::SiblingNewSerial: {
        sibling = true;
        const uint32_t tick = cycle.tool.host.TickCount();
        state.DeviceSerial8 = {static_cast<uint8_t>(tick >> 8), static_cast<uint8_t>(tick),
                               state.RunNonce[1], state.RunNonce[8], state.RunNonce[3],
                               static_cast<uint8_t>(cycle.tool.host.Random(256)),
                               static_cast<uint8_t>(cycle.tool.host.Random(256)),
                               static_cast<uint8_t>(cycle.tool.host.Random(256))};
        break;
      }
      case PairRule::SameKeepsSerial: {
        const std::vector<uint8_t>& block = cycle.locals.DeviceIdentityBlock;
        if (block.size() == kIdentityBlockSize) std::copy(block.end() - 8, block.end(), state.DeviceSerial8.begin());
        break;
      }
      case PairRule::Overrides:
        status.Add(pair.warning);
        break;
      case PairRule::Conflict:
        conflict = true;
        break;
    }
  }
  if (deviceKind == RecordKind::Table && fileKind == RecordKind::Table &&
      state.FileClockVariant != state.DeviceClockVariant) {
    conflict = true;
  }
  const auto third = [](const std::string& r) { return r.size() > 2 ? r[2] : '\0'; };
  // A table record against hardware that has its own rule for them.
  const auto againstTable = [&](Trait trait) {
    return (deviceKind == RecordKind::Table && TraitsFor(f).Has(trait)) ||
           (TraitsFor(d).Has(trait) && fileKind == RecordKind::Table);
  };
  if (againstTable(kTableNeedsSameThird) && third(record) != third(state.FileVersion)) conflict = true;
  if (againstTable(kNoTableRecords)) conflict = true;
  const std::string_view remapFloor = TraitsFor(d).remapFloor;
  if (state.IdRemapped && !remapFloor.empty() && Text(state.FileVersion, remapFloor.size()) < remapFloor) {
    conflict = true;
  }
  if (conflict && !cycle.tool.ctx.loader.OverwriteMode) {
    status.Add("Hardware");
    status.Status(NameOf(d), 4, kAttrRed);
    status.Add("Firmware for");
    status.Status(NameOf(f), 4, kAttrRed);
    status.Add("");
    status.Status("Versions conflict !!!", 4, kAttrError);
    return Outcome::Finish;
  }

  // 2. Older version in the package.
  bool older = false;
  if (!(state.RestoreDefaults && state.FullAuto)) {
    older = IsOlder(cycle, deviceKind, fileKind);
    if (older && !state.AutoMode) {
      bool yes = true;
      if (busModules) {
        yes = Ask(cycle, kSlotOlderVersionBus, kOlderQuestion);
      } else if (!(cycle.Row().Has(kNoSecondQuestion) && cycle.locals.UpdatedEarlier)) {
        yes = Ask(cycle, kSlotOlderVersion, kOlderQuestion);
      }
      if (!yes) {
        // Declined by the operator: reached, not updated (not "no ISP mode").
        state.ExitCode = kExitNotUpdated;
        return Outcome::Finish;
      }
    }
  }

  // 3. The serial line of hardware that shows one.
  if (TraitsFor(f).Has(kShowsSerialLine)) {
    std::string serial;
    for (uint8_t b : state.DeviceSerial8) {
      if (!serial.empty()) serial += '-';
      serial += HexText(b, 2);
    }
    status.Add("SN");
    status.Status(serial, 4, 0);
  }

  // 4. A faster line.
  if (Outcome o = IncreaseSpeed(cycle); o != Outcome::Continue) return o;

  // 5. An old ISP module of the modules that need one gets its companion image first.
  if (TraitsFor(state.DeviceType).Has(kOldModuleCompanion) && state.ModuleVersion < "109") {
    IspContext& ctx = cycle.tool.ctx;
    PackageContext packages = ctx.Packages();
    const uint16_t type = state.DeviceType;
    const uint16_t index = state.PackageIndex;
    OpenFile(packages, kCompanionResource, kCompanionResourceLength);
    status.Add("Program version in hardware");
    if (state.DeviceType == 0) {
      // Without its companion image the module cannot be updated: nothing is
      // written, the device restarts, and the result says "not updated".
      state.DeviceType = type;
      state.PackageIndex = index;
      status.Status(kFileReadError, 4, kAttrError);
      state.ExitCode = kExitNotUpdated;
      return Outcome::Finish;
    }
    ShowBothVersions(cycle);
    state.CompanionPending = true;
  }

  // 6. Comparison.
  const bool differ =
      (deviceKind == RecordKind::Table && fileKind == RecordKind::Table && Text(record, 4) != Text(state.FileVersion, 4)) ||
      (deviceKind == RecordKind::Block && fileKind == RecordKind::Block && Text(record) != Text(state.FileVersion)) ||
      (deviceKind == RecordKind::Block && fileKind == RecordKind::Table) ||
      (deviceKind == RecordKind::Table && fileKind == RecordKind::Block && state.ModuleVersion >= "106");
  if (!differ) {
    const bool same = ComparePages(cycle.GetLink(), cycle.tool.ctx.image, "Comparing", false);
    if (state.StopRequest) return Outcome::Abort;
    if (same) {
      status.Status("the same", 4, 0);
      const OptionRegistersResult registers = CheckOptionRegisters(cycle, false);
      if (state.StopRequest) return Outcome::Abort;
      if (registers != OptionRegistersResult::NeedsUpdate) {
        state.ExitCode = ExitCodeWithRegion(kExitSame, state.RegionCode);
        const uint16_t processor = TraitsFor(state.DeviceType).processorBehind;
        if (processor != 0 && cycle.tool.ctx.packageSet.HasFlag(processor)) {
          return ProcessorBehindModule(cycle, processor);
        }
        return Outcome::Finish;
      }
      status.Status("need update", 4, 0);
    } else {
      status.Status("new", 4, 0);
    }
  }

  // 7. The operator's word.
  state.ExitCode = kExitNotUpdated;
  if (!state.AutoMode && !state.SecondPass) {
    bool yes = true;
    if (state.CompanionPending) {
      yes = Ask(cycle, kSlotIspModuleUpdate, "ISP module should be updated.  Continue ?");
    } else if (Text(record, 4) != Text(state.FileVersion, 4) &&
               TraitsFor(state.DeviceType).Has(kSettingsLossFrom100) && Text(record, 4) == "1.00") {
      yes = Ask(cycle, kSlotSettingsLoss, "Updating firmware will result in settings loss.  Continue ?");
    } else if (!older) {
      if (busModules) {
        yes = Ask(cycle, kSlotContinueBus, kContinueQuestion);
      } else if (!(cycle.Row().Has(kNoSecondQuestion) && cycle.locals.UpdatedEarlier)) {
        yes = Ask(cycle, kSlotContinue, kContinueQuestion);
      }
    }
    if (!yes) return Outcome::Finish;
  }

  // 8. Language and sibling hardware need the permission service.
  bool language = state.DeviceLanguage != 255 && state.DeviceLanguage != state.FileLanguage;
  const auto bothIn = [&](uint8_t a, uint8_t b) {
    return (state.DeviceLanguage == a || state.DeviceLanguage == b) &&
           (state.FileLanguage == a || state.FileLanguage == b);
  };
  if (bothIn(2, 3) || bothIn(9, 15)) language = false;
  if (!language && !sibling) return Outcome::Continue;
  const IspContext& ctx = cycle.tool.ctx;
  bool released = false;
  if (sibling || ServiceMarkerPresent(ctx.sources.serviceMarkerPath, ctx.values.serviceMarkerText)) {
    released = cycle.tool.permission.AskRelease(ReleaseDescription(NameOf(d), Text(record)),
                                                ReleaseDescription(NameOf(f), Text(state.FileVersion)),
                                                !sibling);
    if (state.StopRequest) return Outcome::Abort;
  }
  if (!released) {
    status.Add("");
    status.Status(sibling ? "Versions conflict !!!" : "Language versions conflict !!!", 4, kAttrError);
    return Outcome::Finish;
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
