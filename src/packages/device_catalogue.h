// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device catalogue: which device type codes exist, the label the operator
// sees for each, and the controller suffix some variants carry.

#include <cstdint>
#include <string_view>
#include <vector>

namespace isp {

struct CatalogueEntry {
  std::string_view label;   // "???" for an unknown code
  std::string_view suffix;  // empty, or " (chip)"
  bool known = false;       // a caller holding an unknown code sets it to 0
};

CatalogueEntry CatalogueLookup(uint16_t code);

// The known codes from `from` to `to` (both included), ascending.
std::vector<uint16_t> KnownDeviceTypes(uint16_t from, uint16_t to);

}  // namespace isp
