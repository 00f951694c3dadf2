// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/choose_device.h"

#include <string>
#include <vector>

#include "packages/device_catalogue.h"

namespace isp {
namespace {

constexpr uint16_t kFirstOffered = 1;
constexpr uint16_t kLastOffered = 512;

}  // namespace

std::optional<uint16_t> ChooseDevice(Operator& op, bool unattended) {
  if (unattended) return std::nullopt;
  const std::vector<uint16_t> codes = KnownDeviceTypes(kFirstOffered, kLastOffered);
  std::vector<std::string> items;
  items.reserve(codes.size());
  for (uint16_t code : codes) {
    const CatalogueEntry entry = CatalogueLookup(code);
    items.push_back(std::string(entry.label) + std::string(entry.suffix));
  }
  // OK without a selection shows the dialog again.
  for (;;) {
    ListChoice choice = op.ChooseFromList(
        "Choose device", "Unknown program in file. Please choose device to continue.", items);
    if (!choice.ok) return std::nullopt;
    if (choice.index && *choice.index < codes.size()) return codes[*choice.index];
  }
}

}  // namespace isp
