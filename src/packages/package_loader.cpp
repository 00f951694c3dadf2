// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/package_loader.h"

#include <algorithm>
#include <cstring>

#include "common/text_format.h"
#include "packages/choose_device.h"
#include "packages/container_scan.h"
#include "packages/device_catalogue.h"
#include "packages/identity_block.h"
#include "packages/package_caption.h"
#include "packages/package_identity.h"
#include "packages/resource_bundle.h"
#include "packages/service_marker.h"

namespace isp {
namespace {

ContainerSeeds SeedsOf(const SharedValues& values) {
  return ContainerSeeds{values.containerKeySeed, values.containerCheckSeed};
}

// The marker is looked up only after the arguments ask for overwriting, and both must agree.
bool OverwriteRequested(const PackageContext& ctx) {
  return IsOverwriteRequested(ctx.sources.args) &&
         ServiceMarkerPresent(ctx.sources.serviceMarkerPath, ctx.values.serviceMarkerText);
}

// Index 0 tells the caller that no package is loaded. A frozen caption stays on screen in place of
// the error text.
void ReadFailed(PackageContext& ctx) {
  ctx.fields.PackageIndex = 0;
  SetProgramCaption(ctx, kFileReadError);
}

// The caption the package shows, by the first rule that applies.
void ShowCaption(PackageContext& ctx, const std::string& captionText, bool fromSlot) {
  const PackageSet& set = ctx.set;
  // Tested before fromSlot, so a bus module flag in the set decides the caption even for a
  // companion loaded from its slot.
  if (set.AnyBusModuleFlagExceptConverter()) {
    ctx.controls.SetInfoButtonVisible(true);
    SetProgramCaption(ctx, kBusModulesCaption);
    return;
  }
  if (fromSlot) {
    SetProgramCaption(ctx, captionText);
    return;
  }
  // The flags describe the whole set, not just this package, so a companion noted earlier still
  // selects its group. If several groups match, the first in the table wins.
  for (const CompanionGroup& group : kCompanionGroups) {
    if (!set.AnyFlag(group.members)) continue;
    if (group.showsInfo) ctx.controls.SetInfoButtonVisible(true);
    const std::string versionText = VersionText(ctx.fields.FileVersion);
    SetProgramCaption(ctx, std::string(group.caption) + "\r\n" + versionText);
    // Freezing has to follow SetProgramCaption, which would otherwise drop this very caption. A
    // group with 0 here freezes at once; another waits until the named type is in the set.
    if (group.freezesWhenPresent == 0 || set.HasFlag(group.freezesWhenPresent)) {
      ctx.loader.CaptionFrozen = true;
    }
    return;
  }
  SetProgramCaption(ctx, captionText);
}

struct Bookkeeping {
  bool duplicate = false;
  bool wantsSlot = false;
};

// Notes companions and bus modules by type, but asks for a slot only for companions. The flag is
// read before it is set; the other way round, each package would look like a duplicate.
Bookkeeping NoteInPackageSet(PackageSet& set, uint16_t loadedType) {
  Bookkeeping result;
  if (!IsCompanionType(loadedType) && !IsBusModuleType(loadedType)) return result;
  result.duplicate = set.HasFlag(loadedType);
  set.SetFlag(loadedType, true);
  result.wantsSlot = IsCompanionType(loadedType);
  return result;
}

// During the start-up scan: keep companions in slots and list every caption.
LoadOutcome RecordDuringScan(PackageContext& ctx, const Bookkeeping& noted,
                             const std::string& captionText, std::string_view suffix,
                             int32_t length) {
  PackageSet& set = ctx.set;
  if (noted.wantsSlot) {
    // The length counts 4 bytes beyond the data, so a length of 1028 stores 1024 bytes. Both
    // limits are checked before anything is added to the set.
    const auto dataLength = static_cast<std::size_t>(length - 4);
    if (set.slots.size() >= kSlotCount || dataLength > kSlotSize) {
      ctx.op.ShowMessage(kNoSpaceMessage, MessageIcon::Error);
      return LoadOutcome::EndProgram;
    }
    PackageSlot slot;
    slot.deviceType = ctx.loader.LoadedType;
    slot.length = length;
    slot.data.assign(ctx.image.begin(), ctx.image.begin() + static_cast<std::ptrdiff_t>(dataLength));
    set.slots.push_back(std::move(slot));
  }
  set.AddCaptionLine(WithoutFirstLineBreak(captionText) + std::string(suffix));
  if (noted.duplicate) {
    ctx.op.ShowMessage(kDoublyDefinedMessage, MessageIcon::Error);
    return LoadOutcome::EndProgram;
  }
  return LoadOutcome::Done;
}

LoadOutcome FinishLoad(PackageContext& ctx, int32_t length, bool fromSlot, bool fromResource) {
  PackageFields& fields = ctx.fields;
  PackageLoaderState& loader = ctx.loader;
  const FamilyInfo& family = GetFamilyInfo(*fields.ProcessorFamily);

  PackageIdentity identity =
      ReadPackageIdentity(std::span<const uint8_t>(ctx.image.data(), family.dataLength), family,
                          ctx.values.fingerprints);
  fields.FileVersion = identity.version;
  fields.FileHardwareType = identity.hardwareType;
  fields.FileLanguage = identity.language;
  if (identity.clockVariantKnown) fields.FileClockVariant = identity.clockVariant;

  const std::string versionText = VersionText(fields.FileVersion);
  if (identity.FromIdentityBlock()) {
    fields.DeviceType = fields.FileHardwareType;
    loader.LoadedType = fields.FileHardwareType;
  }

  loader.OverwriteMode = false;
  if (OverwriteRequested(ctx)) {
    fields.DeviceType = loader.LastChosenType;
    loader.OverwriteMode = true;
  }

  if (fields.DeviceType == 0) {
    std::optional<uint16_t> chosen = ChooseDevice(ctx.op, ctx.unattended);
    if (!chosen) return LoadOutcome::Done;
    fields.DeviceType = *chosen;
    loader.LastChosenType = *chosen;
  }

  const CatalogueEntry device = CatalogueLookup(fields.DeviceType);
  const std::string captionText = PackageCaptionText(device.label, versionText, fields.FileVersion);
  const Bookkeeping noted = NoteInPackageSet(ctx.set, loader.LoadedType);
  ShowCaption(ctx, captionText, fromSlot);

  if (!ctx.set.SetLoaded && !fromResource) {
    if (RecordDuringScan(ctx, noted, captionText, device.suffix, length) == LoadOutcome::EndProgram) {
      return LoadOutcome::EndProgram;
    }
  }
  if (!fromResource) loader.LoadedFile = ctx.sources.executablePath;
  return LoadOutcome::Done;
}

// Clears the type, caption and file name before reading, so a failed read leaves none of the
// earlier package's behind, unless the caption is frozen. LoadedFile stays empty after success
// too, because FinishLoad sets it only for other sources.
LoadOutcome OpenResource(PackageContext& ctx, std::string_view name, int32_t length) {
  ctx.fields.DeviceType = 0;
  SetProgramCaption(ctx, "");
  ctx.loader.LoadedFile.clear();
  ctx.fields.CardAddress = kAutomaticCardAddress;
  ContainerRead read = ReadPackageFromResource(ctx.sources.executablePath, name, length,
                                               SeedsOf(ctx.values), ctx.image);
  ctx.fields.ProcessorFamily = FamilyForLength(length);
  if (read.status != ReadStatus::Found) {
    ReadFailed(ctx);
    return LoadOutcome::Done;
  }
  ctx.loader.LoadedType = 0;
  return FinishLoad(ctx, length, false, true);
}

LoadOutcome OpenFromExecutableOrSlot(PackageContext& ctx, uint16_t requestedType) {
  PackageFields& fields = ctx.fields;
  // Once the scan is over, a request without a type means the set's default companion. If that is
  // 0 as well, the package comes from the executable by index.
  if (ctx.set.SetLoaded && requestedType == 0) requestedType = ctx.set.DefaultCompanionType();
  const PackageSlot* slot = requestedType != 0 ? ctx.set.FindSlot(requestedType) : nullptr;
  const bool slotMissing = requestedType != 0 && slot == nullptr;

  fields.CardAddress = kAutomaticCardAddress;
  // Starts as Found with length 0 so that the slot path, which reads nothing from the executable,
  // passes the status checks below.
  ContainerRead read{ReadStatus::Found, 0, std::nullopt};
  if (slotMissing) {
    // The requested companion is not in the set: a read error, or silence
    // when there is no package at the current index either.
    read = LocatePackageInExecutable(ctx.sources.executablePath, fields.PackageIndex);
    if (read.status == ReadStatus::Found) read.status = ReadStatus::ReadError;
  } else if (slot == nullptr) {
    // The start-up scan reads the packages in order and continues where it
    // stands; a later load starts at the place the scan found its package.
    ScanResume place;
    ScanResume* resume = &ctx.set.scanResume;
    if (ctx.set.SetLoaded) {
      const std::size_t index = fields.PackageIndex;
      // Indexes are 1-based, so package 3 uses places[2]. The entry is copied into a local, which
      // keeps the recorded place intact if the read moves it on. An index outside the list gives
      // no resume place.
      resume = index >= 1 && index <= ctx.set.places.size() ? &(place = ctx.set.places[index - 1]) : nullptr;
    }
    read = ReadPackageFromExecutable(ctx.sources.executablePath, fields.PackageIndex,
                                     SeedsOf(ctx.values), ctx.image, resume, &ctx.image.memo());
    // One entry per package found, in scan order, is what lets a later load turn its index into a
    // place.
    if (!ctx.set.SetLoaded && read.status == ReadStatus::Found) ctx.set.places.push_back(ctx.set.scanResume);
  }
  // Returns before the type and caption are cleared, so those of the previous package remain.
  // OpenFile has already reset the family.
  if (read.status == ReadStatus::NotFound) {
    fields.PackageIndex = 0;
    return LoadOutcome::Done;
  }

  fields.DeviceType = 0;
  ctx.loader.LoadedType = 0;
  SetProgramCaption(ctx, "");

  int32_t length = read.length;
  if (slot != nullptr) {
    std::copy(slot->data.begin(), slot->data.end(), ctx.image.begin());
    length = slot->length;
  }
  // A length of 0 or one that fits no family is handled as a read failure below, which also guards
  // the dereference in FinishLoad.
  fields.ProcessorFamily = length != 0 ? FamilyForLength(length) : std::nullopt;
  if (read.status == ReadStatus::ReadError || !fields.ProcessorFamily) {
    // The scan ends at this package; keep which one and why for a person to read.
    if (!ctx.set.SetLoaded && slot == nullptr) {
      ctx.set.scanFailure = PackageReadFailure{fields.PackageIndex, DescribeReadProblem(read)};
    }
    ReadFailed(ctx);
    return LoadOutcome::Done;
  }
  return FinishLoad(ctx, length, slot != nullptr, false);
}

}  // namespace

// Once frozen, the caption ignores every later text, including the empty one that a new load
// starts with.
void SetProgramCaption(PackageContext& ctx, std::string_view text) {
  if (ctx.loader.CaptionFrozen) return;
  ctx.loader.Caption = std::string(text);
  ctx.controls.ShowPackageCaption(ctx.loader.Caption);
}

// A resource name takes precedence, and requestedType is then ignored. The family is reset first,
// so a load that finds nothing leaves none set.
LoadOutcome OpenFile(PackageContext& ctx, std::string_view resourceName, int32_t resourceLength,
                     uint16_t requestedType) {
  ctx.fields.ProcessorFamily.reset();
  if (!resourceName.empty()) return OpenResource(ctx, resourceName, resourceLength);
  return OpenFromExecutableOrSlot(ctx, requestedType);
}

}  // namespace isp
