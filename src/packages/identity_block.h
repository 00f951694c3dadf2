// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 64-byte identity block that firmware images carry and devices send, the
// version record it is parsed into, and the inverse used to make packages.
//
// A version record is a byte string: byte 0 the low byte of the device type
// (or 0), byte 1 the record kind, then the version text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace isp {

inline constexpr std::size_t kIdentityBlockSize = 64;
inline constexpr std::size_t kIdentityDescriptionSize = 32;

enum class RecordKind : uint8_t {
  Prototype = 0,  // a prototype build from the fingerprint table
  Unknown = 1,
  Table = 2,      // version from the fingerprint table
  Block = 3,      // version from an identity block
};

// Builds a record from its parts.
std::string MakeRecord(uint8_t typeLowByte, RecordKind kind, std::string_view text);
// The kind of a record; Unknown for a record too short to hold one or with a
// kind byte above 3.
RecordKind RecordKindOf(std::string_view record);

struct IdentityResult {
  std::string record;  // the "unknown" record unless the block is valid
  uint16_t deviceType = 0;
  uint8_t language = 255;
};

IdentityResult ParseIdentityBlock(std::span<const uint8_t, kIdentityBlockSize> block);

// The text shown after a device name: " ???", " v1.23" or " v1.23 2017-09-18 desc",
// without trailing spaces.
std::string VersionText(std::string_view record);

// What a package states about itself; the input of BuildIdentityBlock.
struct IdentityFields {
  uint8_t kind = 5;         // 1..6
  uint16_t deviceType = 0;  // none for kinds 1 and 2; 0..255 for kinds 3 and 4
  uint8_t language = 255;   // stated in kinds 4, 5 and 6 only; 255 = not stated
  std::string version;      // "N.NN"; kind 6: "N.NN.NNN"
  std::string date;         // "YYYY-MM-DD"; none for kind 1
  std::string description;  // kinds 3 to 6: up to 32 printable bytes, padded with spaces
};

struct IdentityBuild {
  std::array<uint8_t, kIdentityBlockSize> block{};  // all zero unless ok()
  std::string error;                                // why the fields were refused
  bool ok() const { return error.empty(); }
};

// Lays the fields out in the block of their kind with its checksum. Fields the
// kind cannot carry, or in the wrong form, are refused with an error text.
IdentityBuild BuildIdentityBlock(const IdentityFields& fields);

}  // namespace isp
