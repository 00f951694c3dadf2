// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading shared values from their JSON form (config/shared-values.json).
// A file is taken whole or refused whole: the result holds values only when
// every field is present, well formed and nothing unknown is in it.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/shared_values.h"

namespace isp {

// Errors read: shared values: field "scrambler.c1": expected a 32-bit hex number "0x..."
SharedValuesResult SharedValuesFromJsonText(std::string_view text);

// The largest shared-values file taken; the built-in one is about 70 KB.
inline constexpr std::size_t kSharedValuesFileLimit = 4 * 1024 * 1024;

// The same for a file; errors name the file. An unreadable file, one that is
// not a regular file (a FIFO, a device) or one above the limit is an error.
SharedValuesResult SharedValuesFromJsonFile(const std::string& path);

}  // namespace isp
