// SPDX-License-Identifier: GPL-2.0-or-later
// The identity block of a package image or a device's reply: any 64 bytes
// are parsed; and the packer's block built from fields taken from the same
// input must parse back to those fields.
// Input: the block (shorter input is padded with zeros, longer is cut). As
// fields: kind (byte 0, mod 6, plus 1), device type (bytes 1-2, little-endian),
// language (byte 3), then version, date and description separated by NUL.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "packages/identity_block.h"

namespace {

using namespace isp;

constexpr std::size_t kFieldsTextAt = 4;
constexpr uint8_t kLanguageNotStated = 255;

IdentityFields FieldsOf(const uint8_t* data, size_t size) {
  IdentityFields fields;
  fields.kind = static_cast<uint8_t>(data[0] % 6 + 1);
  fields.deviceType = static_cast<uint16_t>(size > 2 ? data[1] | data[2] << 8 : 0);
  fields.language = size > 3 ? data[3] : kLanguageNotStated;
  std::string* texts[] = {&fields.version, &fields.date, &fields.description};
  std::size_t which = 0;
  for (size_t i = kFieldsTextAt; i < size && which < std::size(texts); ++i) {
    if (data[i] == 0) {
      ++which;
    } else {
      texts[which]->push_back(static_cast<char>(data[i]));
    }
  }
  return fields;
}

// A block the packer wrote tells the tool what the packer was given.
void CheckRoundTrip(const IdentityFields& fields) {
  const IdentityBuild built = BuildIdentityBlock(fields);
  if (!built.ok()) return;
  const IdentityResult parsed = ParseIdentityBlock(built.block);
  const std::string what = "kind " + std::to_string(fields.kind) + " type " + std::to_string(fields.deviceType) +
                           " version \"" + fields.version + "\" date \"" + fields.date + "\" description \"" +
                           fields.description + "\" -> " + parsed.record.substr(std::min<size_t>(2, parsed.record.size()));
  fuzz::Require(RecordKindOf(parsed.record) == RecordKind::Block, "a built block does not parse", what);
  const uint16_t statedType = fields.kind >= 3 ? fields.deviceType : 0;
  fuzz::Require(parsed.deviceType == statedType, "a built block names another device type", what);
  if (fields.kind >= 4 && fields.language != kLanguageNotStated) {
    fuzz::Require(parsed.language == fields.language, "a built block names another language", what);
  }
  const std::string shown = VersionText(parsed.record);
  fuzz::Require(shown.find(fields.version) != std::string::npos, "a built block shows another version", what);
  if (!fields.date.empty()) {
    fuzz::Require(shown.find(fields.date) != std::string::npos, "a built block shows another date", what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) CheckRoundTrip(FieldsOf(data, size));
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
