// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The route kinds the fault soak drives: one device type of each way into ISP
// mode, set up so the tool has to take the whole route (another line than
// the first, a card not at the first address, ...).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "packages/processor_family.h"
#include "sim/device_options.h"

namespace isp::test::soak {

enum class RunMode : uint8_t { Auto, FullAuto };

struct SoakRoute {
  const char* name;
  uint16_t type;
  // Beyond the type's own device: the line it listens on, its card address, ...
  std::function<void(sim::DeviceOptions&)> adjust;
};

const std::vector<SoakRoute>& SoakRoutes();
const SoakRoute* FindRoute(std::string_view name);

std::string_view ModeName(RunMode mode);

// A small family keeps a whole update short; types that mark their image take
// a family whose pages are checked by fingerprint.
Family SoakFamily(uint16_t type);

// Whether the device is met in restart mode: the operator switches it on in
// ISP mode when the tool asks for that.
bool MetRestarted(uint16_t type, RunMode mode);

}  // namespace isp::test::soak
