// SPDX-License-Identifier: GPL-2.0-or-later
// The shared-values file an installation may put in place of the built-in
// values, read through the settings-file reader as the program reads it.
// Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/shared_values.h"
#include "common/shared_values_json.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  static const std::string path = fuzz::ScratchPath("shared-values.json");
  fuzz::WriteFile(path, std::span(data, size));

  const SharedValuesResult fromFile = SharedValuesFromJsonFile(path);
  // The file and its text are one thing: the reader must not change the verdict.
  const SharedValuesResult fromText = SharedValuesFromJsonText(
      std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::Require(fromFile.values.has_value() == fromText.values.has_value(), "the file and its text read differently",
                fromFile.values ? fromText.error : fromFile.error);
  return 0;
}
