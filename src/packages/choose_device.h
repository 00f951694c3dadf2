// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The choose-device dialog: asked when a package does not say which device it is for.

#include <cstdint>
#include <optional>

#include "host/operator.h"

namespace isp {

// Offers every known device type; empty when the operator cancels, and at
// once when the run is unattended (nobody would answer).
std::optional<uint16_t> ChooseDevice(Operator& op, bool unattended);

}  // namespace isp
