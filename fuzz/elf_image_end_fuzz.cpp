// SPDX-License-Identifier: GPL-2.0-or-later
// The end of the executable's ELF image, which decides where the search for
// containers starts. Input: the leading bytes of the file (headers, tables and
// whatever the fuzzer puts there); the harness pads them to the fixed scan
// start and appends one container behind them. Seeds: `int main(void){return 0;}`
// built by gcc (with and without -g), and copies of it with one header field
// changed (class, byte order, a section reaching into the container or ending
// at it, an overflowing section, extended numbering, tables cut off).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "packages/container_scan.h"
#include "packages/elf_image_end.h"

namespace {

using namespace isp;

constexpr ContainerSeeds kSeeds{0x0E1F0001, 0x0E1F0002};
constexpr uint8_t kPadding = 0x90;  // no marker byte

const std::vector<uint8_t>& Container() {
  static const std::vector<uint8_t> container =
      SealContainer(std::vector<uint8_t>(GetFamilyInfo(Family::B50).dataLength, 0x42), kSeeds);
  return container;
}

std::string Where(uint64_t end, uint64_t size) {
  return "end " + std::to_string(end) + ", file size " + std::to_string(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchPath("elf");
  std::vector<uint8_t> file(data, data + size);
  if (file.size() < kScanStartOffset) file.resize(kScanStartOffset, kPadding);
  const uint64_t containerAt = file.size();
  file.insert(file.end(), Container().begin(), Container().end());
  fuzz::WriteFile(path, file);

  FileRangeReader reader(path);
  const std::optional<uint64_t> end = ElfImageEnd(reader);
  if (end) {
    fuzz::Require(*end >= 64 && *end <= file.size(), "an ELF image end outside the file", Where(*end, file.size()));
    fuzz::Require(ElfImageEnd(reader) == end, "the ELF image end changes between two reads");
  }
  const uint64_t start = ContainerScanStart(reader);
  fuzz::Require(start >= kScanStartOffset, "the scan starts before the fixed offset");
  fuzz::Require(start == (end ? std::max(kScanStartOffset, *end) : kScanStartOffset),
                "the scan does not start at the image end or the fixed offset");

  // With the appended container the only marker of the file, it is package 1
  // exactly when the scan starts at or before it.
  const auto marker = ContainerMarker();
  const auto first = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  if (static_cast<uint64_t>(first - file.begin()) != containerAt) return 0;
  static std::vector<uint8_t> image(kProgramImageSize);
  const ContainerRead read = ReadPackageFromExecutable(path, 1, kSeeds, image);
  if (start <= containerAt) {
    fuzz::Require(read.status == ReadStatus::Found && read.family == Family::B50,
                  "a container behind the ELF image is not found", Where(start, file.size()));
  } else {
    fuzz::Require(read.status == ReadStatus::NotFound, "a container inside the ELF image is found",
                  Where(start, file.size()));
  }
  return 0;
}
