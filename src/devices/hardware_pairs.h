// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a package for one hardware does on a device whose module names
// another: most pairs are refused, some are one device under two names.

#include <cstdint>
#include <string_view>

namespace isp {

enum class PairRule : uint8_t {
  Same,              // the package is for this hardware
  Conflict,          // another hardware: refused
  Sibling,           // one device under two names; the permission service must release it
  SiblingNewSerial,  // a sibling that is given a new serial line
  SameKeepsSerial,   // the same hardware, its serial line read from the device
  Accepted,          // another name the package also serves
  Overrides,         // accepted, with a warning line
};

struct PairDecision {
  PairRule rule;
  std::string_view warning;  // the step line of Overrides
};

// The rule for a device naming `device` and a package for `package` (both non-zero).
PairDecision HardwarePairRule(uint16_t device, uint16_t package);

}  // namespace isp
