// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Test packages: firmware data made with the packaging code, sealed, and
// written into a stand-in executable in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "pack/executable_packer.h"
#include "pack/package_builder.h"
#include "packages/container.h"
#include "packages/image_fingerprint.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace isp::test {

// Package data for a family with an identity block of the given kind.
inline std::vector<uint8_t> MakePackageData(Family family, std::optional<IdentityFields> identity,
                                            uint32_t seed = 1) {
  const FamilyInfo& info = GetFamilyInfo(family);
  pack::BuildRequest request{family, RandomBytes(pack::RawImageSize(info), seed), false,
                             std::move(identity), BuiltInSharedValues().pageValueSeed};
  pack::BuildResult built = pack::BuildPackageData(request);
  EXPECT_TRUE(built.ok()) << built.error;
  return built.data;
}

inline IdentityFields Kind3(uint16_t type, std::string version = "1.23",
                            std::string date = "2026-10-01", std::string description = "TEST") {
  IdentityFields fields;
  fields.kind = 3;
  fields.deviceType = type;
  fields.version = std::move(version);
  fields.date = std::move(date);
  fields.description = std::move(description);
  return fields;
}

inline IdentityFields Kind5(uint16_t type, uint8_t language = 255, std::string version = "1.23") {
  IdentityFields fields = Kind3(type, std::move(version));
  fields.kind = 5;
  fields.language = language;
  return fields;
}

// A package list of one package for `type` on `family`, version 1.12: newer
// than the 1.10 the tests' devices hold.
inline std::vector<std::vector<uint8_t>> PackageListOf(Family family, uint16_t type) {
  return {MakePackageData(family, Kind3(type, "1.12"), 1)};
}

inline std::vector<uint8_t> Seal(const std::vector<uint8_t>& data) {
  const SharedValues& values = BuiltInSharedValues();
  return SealContainer(data, {values.containerKeySeed, values.containerCheckSeed});
}


inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A stand-in executable carrying the containers and resources, written to `path`.
inline void WriteExecutable(const std::string& path, const std::vector<std::vector<uint8_t>>& containers,
                            const std::vector<NamedResource>& resources = {}) {
  pack::AppendRequest request{std::vector<uint8_t>(4096, 0x90), containers, resources};
  pack::AppendResult appended = pack::AppendPackages(request, BuiltInSharedValues());
  ASSERT_TRUE(appended.ok()) << appended.error;
  WriteBytes(path, appended.bytes);
}

// The same without any checks, for containers that are meant to be damaged.
inline void WriteRawExecutable(const std::string& path,
                               const std::vector<std::vector<uint8_t>>& containers) {
  std::vector<uint8_t> bytes(kScanStartOffset, 0x90);
  for (const auto& c : containers) bytes.insert(bytes.end(), c.begin(), c.end());
  WriteBytes(path, bytes);
}

// 128 bytes whose image fingerprint is `target`: the last two bytes are
// searched for, the rest come from the seed.
inline std::optional<std::vector<uint8_t>> TailWithFingerprint(uint16_t target, uint32_t seed) {
  for (uint32_t attempt = 0; attempt < 64; ++attempt) {
    std::vector<uint8_t> tail = RandomBytes(128, seed + attempt);
    ImageFingerprint prefix;
    for (std::size_t i = 0; i < 126; ++i) prefix.Add(tail[i]);
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        ImageFingerprint f = prefix;
        f.Add(static_cast<uint8_t>(a));
        f.Add(static_cast<uint8_t>(b));
        if (f.Value() == target) {
          tail[126] = static_cast<uint8_t>(a);
          tail[127] = static_cast<uint8_t>(b);
          return tail;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace isp::test
