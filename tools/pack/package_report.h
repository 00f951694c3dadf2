// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What an executable carries, as a release engineer checks it before shipping.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/shared_values.h"

namespace isp::pack {

// Prints one line per package (index, family, device type, label, version) and
// per named resource. Returns an error text when a package cannot be read;
// the lines before it are printed.
// When scanBytesRead is given, it receives the bytes the package scan read.
std::string ReportPackages(const std::string& path, const SharedValues& values, std::ostream& out,
                           uint64_t* scanBytesRead = nullptr);

}  // namespace isp::pack
