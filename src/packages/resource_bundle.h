// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Named resources that the packaging tool appends to the executable after the
// containers (companion packages such as "CMPAK2").
//
// Layout of a bundle, all numbers little-endian and unsigned:
//   resource bytes     the resources one after the other
//   directory          u32 count, then per resource:
//                        u16 name length, name bytes, u32 offset, u32 size
//                      (offset counted from the first byte of the bundle)
//   trailer, 16 bytes  u32 directory size, u32 bundle size (all of the above
//                      and the trailer), the 8 bytes "ISPRSRC1"
// The trailer is the last 16 bytes of the file, so the bundle is found from
// the end without knowing where the containers stop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packages/container.h"
#include "packages/container_scan.h"

namespace isp {

inline constexpr std::string_view kResourceBundleMagic = "ISPRSRC1";
inline constexpr std::size_t kResourceTrailerSize = 16;

struct NamedResource {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The bundle to append to the executable. Throws std::invalid_argument for an
// empty, over-long (more than 65535 bytes) or repeated name, or when the bundle
// would hold the container marker (the container scan would take it for a
// package); std::length_error when it would not fit the 32-bit fields.
std::vector<uint8_t> BuildResourceBundle(const std::vector<NamedResource>& resources);

// The bytes of the named resource; none when the file is missing, carries no
// bundle, its directory is damaged or the resource is not in it.
std::optional<std::vector<uint8_t>> ReadNamedResource(const std::string& path,
                                                      std::string_view name);

// The names in the bundle, in directory order; empty without a sound bundle.
std::vector<std::string> ListNamedResources(const std::string& path);

// Reads the container body held by the named resource into image. L is given
// by the caller. Found on success; ReadError for a missing resource, an
// unknown L (before any byte is used), fewer than L - 4 data bytes or fewer
// than 4 check bytes, or a check mismatch.
ContainerRead ReadPackageFromResource(const std::string& exePath, std::string_view name,
                                      int32_t length, ContainerSeeds seeds,
                                      std::span<uint8_t> image);

}  // namespace isp
