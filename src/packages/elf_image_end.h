// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the executable's own ELF image ends in its file. Containers are
// appended behind that image, which never holds a container marker, so the
// search for them may start there instead of reading the whole program (tens
// of megabytes with debug information) byte by byte.

#include <cstdint>
#include <optional>

#include "packages/file_range_reader.h"

namespace isp {

// At most this many program headers and as many section headers are read; a
// program has a few dozen of each. A file that states more is not taken for
// our executable.
inline constexpr uint16_t kMaxElfHeaders = 4096;

// The end of the ELF image: the largest of the ends of the program header
// table, the section header table, every segment's file bytes and every
// section that has bytes in the file. None unless the file is a well-formed
// little-endian ELF64 whose tables, segments and sections all lie inside it.
std::optional<uint64_t> ElfImageEnd(FileRangeReader& file);

// Where the search for containers starts in this file: behind the ELF image
// when there is one beyond the fixed scan start, otherwise the scan start.
uint64_t ContainerScanStart(FileRangeReader& file);

}  // namespace isp
