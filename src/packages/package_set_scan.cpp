// SPDX-License-Identifier: GPL-2.0-or-later
// Building the package set at start-up: every package of the executable is
// loaded once, then the companion groups are checked for completeness.

#include <algorithm>

#include "common/text_format.h"
#include "packages/device_catalogue.h"
#include "packages/package_caption.h"
#include "packages/package_loader.h"

namespace isp {
namespace {

constexpr int kIndexWidth = 2;

std::string PackageListLine(const PackageContext& ctx) {
  const CatalogueEntry loaded = CatalogueLookup(ctx.loader.LoadedType);
  return DecimalText(ctx.fields.PackageIndex, kIndexWidth) + ": " +
         WithoutFirstLineBreak(ctx.loader.Caption) + std::string(loaded.suffix);
}

// Expanders are updated together through the bus converter, so a set that
// carries expander firmware must carry all of it, the converter's included.
bool BusModulesIncomplete(PackageSet& set) {
  if (!set.AnyBusModuleFlagExceptConverter()) return false;
  set.SeveralPrograms = false;
  for (uint16_t type = kFirstBusModuleType; type <= kLastBusModuleType; ++type) {
    if (!set.HasFlag(type)) return true;
  }
  return false;
}

// The panels of one family must all be present; with some missing, the last
// present one becomes the current package.
LoadOutcome CheckQuadrellSet(PackageContext& ctx, bool& incomplete) {
  PackageSet& set = ctx.set;
  const CompanionGroup& group = kCompanionGroups.front();
  if (!set.AnyFlag(group.members)) return LoadOutcome::Done;
  set.SeveralPrograms = false;
  if (set.AllFlags(group.members)) return LoadOutcome::Done;

  uint16_t lastPresent = 0;
  for (uint16_t type : group.members) {
    if (set.HasFlag(type)) lastPresent = type;
  }
  for (uint16_t type : group.members) set.SetFlag(type, false);
  ctx.loader.CaptionFrozen = false;
  incomplete = true;
  return OpenFile(ctx, {}, 0, lastPresent);
}

bool PairIncomplete(PackageSet& set, const CompanionGroup& pair) {
  if (!set.AnyFlag(pair.members)) return false;
  set.SeveralPrograms = false;
  return !set.AllFlags(pair.members);
}

}  // namespace

LoadOutcome ReadFiles(PackageContext& ctx) {
  PackageSet& set = ctx.set;
  set.PackageList.clear();
  set.CaptionList.clear();
  set.scanResume = ScanResume{};
  set.places.clear();
  set.scanFailure.reset();

  ctx.fields.PackageIndex = 0;
  for (;;) {
    ++ctx.fields.PackageIndex;
    if (OpenFile(ctx) == LoadOutcome::EndProgram) return LoadOutcome::EndProgram;
    if (ctx.fields.PackageIndex == 0) break;
    set.PackageList.push_back(PackageListLine(ctx));
  }

  set.SetLoaded = true;
  set.SeveralPrograms = set.PackageList.size() > 1;

  bool incomplete = BusModulesIncomplete(set);
  if (CheckQuadrellSet(ctx, incomplete) == LoadOutcome::EndProgram) return LoadOutcome::EndProgram;
  for (std::size_t i = 1; i < kCompanionGroups.size(); ++i) {
    incomplete = PairIncomplete(set, kCompanionGroups[i]) || incomplete;
  }
  if (incomplete) ctx.op.ShowMessage(kIncompleteSetMessage, MessageIcon::Warning);
  return LoadOutcome::Done;
}

}  // namespace isp
