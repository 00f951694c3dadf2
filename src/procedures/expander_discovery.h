// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The expanders on one RS-485 bus: a binary search over the 1024 bus
// addresses finds every address that answers, broadcasts bring the expanders
// into ISP mode, each one is identified and its version read, and the
// operator chooses which ones to update. The port is open at 38400 when it
// runs; every wait ends at once on a stop.

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/operator.h"
#include "link/link.h"
#include "packages/package_set.h"

namespace isp {

// Bus address that every expander hears.
inline constexpr uint16_t kAllExpanders = 1024;

// First bytes of the search probes.
inline constexpr uint8_t kProbeNormalMode = 253;
inline constexpr uint8_t kProbeIspMode = 254;

// Binary search: leaves kExpanderCandidate on exactly the addresses that
// answered `command`, kExpanderNoAnswer on the others (unless stopped).
// Returns the number of probes sent.
uint32_t SearchBus(Link& link, std::string_view title, std::vector<ExpanderRecord>& table,
                   uint8_t command);

// The whole procedure. On return either the check list was closed with OK
// (the choice is in ExpanderChoice, ExpanderCount holds the number of lines
// that could be chosen) or StopRequest is set. An automatic run takes the
// preselection without showing the list.
void DiscoverExpanders(Link& link, Operator& op, const PackageSet& packages);

}  // namespace isp
