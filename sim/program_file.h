// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading the program a simulated device holds from a file: a package's
// data, a raw memory image, or a sealed container as the packaging step
// writes it (descrambled and checked here).

#include <optional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "packages/processor_family.h"

namespace isp::sim {

struct ProgramFile {
  std::vector<uint8_t> data;     // package data or raw image
  std::optional<Family> family;  // what the file says, when it says it
  std::string error;             // set when the file cannot be used
};

// `family` is the one asked for; none lets the file's size decide.
ProgramFile ReadProgramFile(const std::string& path, std::optional<Family> family,
                            const SharedValues& values);

// The packages of `family` among the containers appended to an executable
// (the tool's package set), in file order.
struct PackageList {
  std::vector<std::vector<uint8_t>> packages;
  std::string error;  // set when the file cannot be read through
};
PackageList ReadPackagesInExecutable(const std::string& path, Family family,
                                     const SharedValues& values);

// The same for bytes already read.
ProgramFile ProgramFromBytes(std::vector<uint8_t> bytes, std::optional<Family> family,
                             const SharedValues& values);

}  // namespace isp::sim
