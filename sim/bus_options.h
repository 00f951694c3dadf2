// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// isp-devsim's --bus: one expander per option,
//   ADDRESS:TYPE:FILE[:late][:no-block][:silent-after=PAGE][:seed=N]
// ADDRESS in decimal or 0x hexadecimal (0..1023), TYPE the device type it
// reports, FILE the program it holds (as --program takes it).

#include <optional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/bus_expander.h"

namespace isp::sim {

struct BusExpanderChoice {
  BusExpanderOptions expander;
  std::string error;  // set when the description cannot be used
};

// `family` is the one asked for with --family; none lets each file decide.
BusExpanderChoice ParseBusExpander(const std::string& text, std::optional<Family> family,
                                 const SharedValues& values);

inline constexpr const char* kBusUsage =
    "The bus (instead of one device):\n"
    "  --bus ADDR:TYPE:FILE[:late][:no-block][:silent-after=PAGE][:seed=N]\n"
    "                           an expander at bus address ADDR (0..1023, 0x.. for hex)\n"
    "                           reporting TYPE and holding FILE (repeatable; two on one\n"
    "                           address collide). late: deaf to the entry broadcast;\n"
    "                           no-block: never sends its identity block; silent-after:\n"
    "                           falls silent after writing that page\n";

}  // namespace isp::sim
