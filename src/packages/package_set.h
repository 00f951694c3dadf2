// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The package set: what the executable carries, built once at start-up.
// Companion packages are kept in slots so the cycle can switch to the package
// of a given device type without reading and descrambling the file again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packages/container_scan.h"

namespace isp {

inline constexpr std::size_t kSlotCount = 5;
inline constexpr std::size_t kSlotSize = 1'266'864;

// Companion device types in the order that decides the default companion:
// when several are present, the last one set wins.
inline constexpr std::array<uint16_t, 11> kDefaultCompanionOrder = {
    146, 152, 147, 148, 153, 131, 154, 157, 158, 100, 105};

inline constexpr uint16_t kFirstBusModuleType = 193;
inline constexpr uint16_t kLastBusModuleType = 207;
inline constexpr uint16_t kBusConverterType = 199;

struct PackageSlot {
  uint16_t deviceType = 0;
  int32_t length = 0;          // container length L
  std::vector<uint8_t> data;   // the D descrambled bytes
};

// Companion packages that belong together; the caption stands for the whole group.
struct CompanionGroup {
  std::string_view caption;
  std::span<const uint16_t> members;   // in the order the set checks them
  uint16_t freezesWhenPresent;         // the caption freezes once this type is present; 0 = always
  bool showsInfo;                      // the Info button lists the group's contents
};

inline constexpr uint16_t kQuadrellMembers[] = {146, 152, 147, 148, 153};
inline constexpr uint16_t kTorvaPlusMembers[] = {131, 154};
inline constexpr uint16_t kTarnoMembers[] = {157, 158};
inline constexpr uint16_t kCelvoMembers[] = {105, 100};

inline constexpr std::array<CompanionGroup, 4> kCompanionGroups = {{
    {"QUADRELL", kQuadrellMembers, 148, false},
    {"TORVA Plus firmware", kTorvaPlusMembers, 0, false},
    {"TARNO-A / TARNO-B", kTarnoMembers, 0, true},
    {"CELVO System", kCelvoMembers, 105, false},
}};

inline constexpr std::string_view kBusModulesCaption = "OMNIVAL expanders (RS-485)";

bool IsCompanionType(uint16_t type);
bool IsBusModuleType(uint16_t type);

// A package the start-up scan found but could not read; the scan ends there.
struct PackageReadFailure {
  uint32_t index = 0;
  std::string reason;
};

struct PackageSet {
  std::vector<PackageSlot> slots;          // at most kSlotCount, never freed
  std::array<bool, 11> companionFlags{};   // indexed like kDefaultCompanionOrder
  std::array<bool, 15> busModuleFlags{};   // 193..207
  bool SetLoaded = false;                  // the start-up scan has finished
  std::vector<std::string> PackageList;    // one line per package, in file order
  std::vector<std::string> CaptionList;    // kept sorted, duplicates allowed
  bool SeveralPrograms = false;
  ScanResume scanResume;                   // where the start-up scan stands
  std::vector<ScanResume> places;          // where the start-up scan found each package, in order
  std::optional<PackageReadFailure> scanFailure;  // why the start-up scan ended early

  bool HasFlag(uint16_t type) const;
  void SetFlag(uint16_t type, bool value);
  bool AnyBusModuleFlagExceptConverter() const;
  bool AnyFlag(std::span<const uint16_t> types) const;
  bool AllFlags(std::span<const uint16_t> types) const;

  // The slot holding `type`; the highest-numbered one when several do.
  const PackageSlot* FindSlot(uint16_t type) const;

  // The companion type a load without a requested type picks once the scan is done; 0 = none.
  uint16_t DefaultCompanionType() const;

  void AddCaptionLine(std::string line);
};

}  // namespace isp
