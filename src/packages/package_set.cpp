// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/package_set.h"

#include <algorithm>

namespace isp {
namespace {

std::optional<std::size_t> CompanionIndex(uint16_t type) {
  const auto* it = std::find(kDefaultCompanionOrder.begin(), kDefaultCompanionOrder.end(), type);
  if (it == kDefaultCompanionOrder.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kDefaultCompanionOrder.begin());
}

}  // namespace

bool IsCompanionType(uint16_t type) { return CompanionIndex(type).has_value(); }

bool IsBusModuleType(uint16_t type) {
  return type >= kFirstBusModuleType && type <= kLastBusModuleType;
}

bool PackageSet::HasFlag(uint16_t type) const {
  if (auto index = CompanionIndex(type)) return companionFlags[*index];
  // The bus flags start at type 193, so type 199 reads element 6.
  if (IsBusModuleType(type)) return busModuleFlags[type - kFirstBusModuleType];
  return false;
}

// A type in neither range is ignored, and `HasFlag` then still answers false for it.
void PackageSet::SetFlag(uint16_t type, bool value) {
  if (auto index = CompanionIndex(type)) {
    companionFlags[*index] = value;
  } else if (IsBusModuleType(type)) {
    busModuleFlags[type - kFirstBusModuleType] = value;
  }
}

bool PackageSet::AnyBusModuleFlagExceptConverter() const {
  for (uint16_t type = kFirstBusModuleType; type <= kLastBusModuleType; ++type) {
    if (type != kBusConverterType && HasFlag(type)) return true;
  }
  return false;
}

bool PackageSet::AnyFlag(std::span<const uint16_t> types) const {
  return std::any_of(types.begin(), types.end(), [this](uint16_t t) { return HasFlag(t); });
}

bool PackageSet::AllFlags(std::span<const uint16_t> types) const {
  return std::all_of(types.begin(), types.end(), [this](uint16_t t) { return HasFlag(t); });
}

const PackageSlot* PackageSet::FindSlot(uint16_t type) const {
  // Searching from the back lets the highest-numbered slot win when a type was stored twice.
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    if (it->deviceType == type) return &*it;
  }
  return nullptr;
}

uint16_t PackageSet::DefaultCompanionType() const {
  uint16_t chosen = 0;
  for (std::size_t i = 0; i < kDefaultCompanionOrder.size(); ++i) {
    // There is no early exit, so a later entry replaces an earlier one: with 146 and 100 present,
    // 100 is chosen.
    if (companionFlags[i]) chosen = kDefaultCompanionOrder[i];
  }
  return chosen;
}

void PackageSet::AddCaptionLine(std::string line) {
  // `upper_bound` puts an equal line after those already there, so duplicates keep their order of
  // arrival.
  auto at = std::upper_bound(CaptionList.begin(), CaptionList.end(), line);
  CaptionList.insert(at, std::move(line));
}

}  // namespace isp
