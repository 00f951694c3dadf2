// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The list of COM ports the operator picks from: the names in the order the
// port dialog shows them, their button captions with keyboard accelerators, and
// whether a port is currently listed by the system.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial_device.h"

namespace isp {

// At most this many ports are listed after the none entry.
inline constexpr std::size_t kMaxListedPorts = 255;

inline constexpr std::string_view kNoneCaptionWithAccelerator = "&none";
inline constexpr std::string_view kNoneCaptionPlain = "non&e";

// Whether `second` must come before `first`: both names without a leading
// "COM" read as decimal numbers compare as numbers; otherwise the full names
// compare as byte strings (case-sensitive).
bool PortNamesOutOfOrder(const std::string& first, const std::string& second);

// The names in dialog order (a bubble sort by PortNamesOutOfOrder), cut to the
// first kMaxListedPorts.
std::vector<std::string> SortedPortNames(std::vector<std::string> names);

// The button captions: entry 0 is the none entry, then one per sorted name.
// With accelerators, each port takes the first digit of "1234567890" still
// unused that occurs in its name, marked with "&" before its first occurrence.
std::vector<std::string> PortCaptions(std::span<const std::string> sortedNames,
                                      bool accelerators);

// True when the system lists a port of exactly this name (case-sensitive).
bool PortExists(SerialDevice& serial, std::string_view name);

}  // namespace isp
