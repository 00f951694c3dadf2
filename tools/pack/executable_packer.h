// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Adding packages to a copy of the tool: containers after the program image,
// then the named resources, each checked before anything is written.

#include <cstdint>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "packages/resource_bundle.h"

namespace isp::pack {

struct AppendRequest {
  std::vector<uint8_t> executable;
  std::vector<std::vector<uint8_t>> containers;  // sealed containers, in package order
  std::vector<NamedResource> resources;          // name and sealed container, body taken from it
};

struct AppendResult {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Refuses a container that is not whole or was sealed with other seeds, and
// an executable that already carries named resources (they must stay last).
AppendResult AppendPackages(const AppendRequest& request, const SharedValues& values);

// Checks one sealed container; empty when it is sound, else the reason.
std::string CheckContainer(const std::vector<uint8_t>& container, const SharedValues& values);

}  // namespace isp::pack
