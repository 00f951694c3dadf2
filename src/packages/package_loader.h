// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Loading a package makes it the current one: its data lies in the program
// image, its family is set and the cycle state knows its device type, version,
// language and clock variant. `ReadFiles` builds the package set at start-up.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "host/controls.h"
#include "host/operator.h"
#include "packages/package_fields.h"
#include "packages/package_set.h"
#include "packages/program_image.h"

namespace isp {

// The loader's own fields; they live as long as the program.
struct PackageLoaderState {
  uint16_t LoadedType = 0;      // device type from a kind-3 record, else 0
  uint16_t LastChosenType = 0;  // last choice in the choose-device dialog
  bool OverwriteMode = false;
  std::string LoadedFile;       // the executable's path after a load from it or a slot
  bool CaptionFrozen = false;
  std::string Caption;          // the text of the package caption (`Lver`)
};

// Where packages come from and what unlocks overwrite mode.
struct PackageSources {
  std::string executablePath;       // the file the containers are appended to
  std::vector<std::string> args;    // command-line arguments, without the program name
  std::string serviceMarkerPath;    // the service marker file
};

// Everything a load reads and writes, by reference.
struct PackageContext {
  PackageFields& fields;
  PackageLoaderState& loader;
  PackageSet& set;
  ProgramImage& image;
  const SharedValues& values;
  Operator& op;
  Controls& controls;
  const PackageSources& sources;
  // Nobody answers: a package that names no device is left without one
  // instead of asking the operator (an automatic run).
  bool unattended = false;
};

// A load either finishes (successfully or not, as the fields tell) or finds the
// package set unusable, after which the program must end.
enum class LoadOutcome { Done, EndProgram };

inline constexpr std::string_view kFileReadError = "File read error";
inline constexpr std::string_view kNoSpaceMessage = "No space to load firmwares.";
inline constexpr std::string_view kDoublyDefinedMessage = "Doubly defined firmware.";
inline constexpr std::string_view kIncompleteSetMessage = "Incomplete set of firmwares.";

// Three forms: empty name and type 0 loads package `PackageIndex` (or, after the
// scan, the default companion); empty name and a type loads that type's slot;
// a resource name with its container length loads that named resource.
LoadOutcome OpenFile(PackageContext& ctx, std::string_view resourceName = {},
                     int32_t resourceLength = 0, uint16_t requestedType = 0);

// Shows `text` in the package caption unless it is frozen.
void SetProgramCaption(PackageContext& ctx, std::string_view text);

// Builds the package set: loads every package of the executable once, in order.
LoadOutcome ReadFiles(PackageContext& ctx);

}  // namespace isp
