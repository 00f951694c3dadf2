// The identity block of a package image or a device's reply: any 64 bytes.
// Input: the block (shorter input is padded with zeros, longer is cut).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "packages/identity_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  std::array<uint8_t, kIdentityBlockSize> block{};
  std::copy_n(data, std::min(size, block.size()), block.begin());

  const IdentityResult parsed = ParseIdentityBlock(block);
  const RecordKind kind = RecordKindOf(parsed.record);
  const std::string shown = VersionText(parsed.record);

  // What a block may claim is bounded by what fits in it.
  fuzz::Require(parsed.record.size() <= 2 + kIdentityBlockSize, "the record is longer than its block");
  if (kind != RecordKind::Block) {
    // An invalid block tells nothing about the device.
    fuzz::Require(parsed.deviceType == 0 && parsed.language == 255, "an unknown record carries a device type",
                  parsed.record);
  }
  // A record that parses as a block is shown with its version.
  if (kind == RecordKind::Block) fuzz::Require(shown.rfind(" v", 0) == 0, "a valid block shows no version", shown);
  return 0;
}
