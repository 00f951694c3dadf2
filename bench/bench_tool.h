// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the whole-update benchmarks share: a package of random program bytes,
// a copy of the tool carrying it in a folder of its own, and the CPU time of
// the calling thread.

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "pack/executable_packer.h"
#include "pack/package_builder.h"
#include "packages/container.h"

namespace isp::bench {

inline std::vector<uint8_t> PackageData(Family family, uint16_t deviceType, const char* version, uint32_t seed) {
  const FamilyInfo& info = GetFamilyInfo(family);
  std::vector<uint8_t> raw(pack::RawImageSize(info));
  for (auto& b : raw) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  IdentityFields identity;
  identity.kind = 3;
  identity.deviceType = deviceType;
  identity.version = version;
  identity.date = "2026-12-01";
  identity.description = "BENCH";
  pack::BuildRequest request{family, raw, false, identity, BuiltInSharedValues().pageValueSeed};
  return pack::BuildPackageData(request).data;
}

// A fresh folder under /tmp holding "isp": a stand-in executable with `package`
// appended, sealed as the tool carries it.
struct ToolFile {
  std::string folder;
  std::string path;
};

inline ToolFile WriteToolCarrying(const std::vector<uint8_t>& package, const std::string& name) {
  const SharedValues& values = BuiltInSharedValues();
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  const std::string folder = mkdtemp(pattern.data()) ? pattern : "/tmp";
  const std::string exe = folder + "/isp";
  pack::AppendRequest append{std::vector<uint8_t>(4096, 0x90),
                             {SealContainer(package, {values.containerKeySeed, values.containerCheckSeed})},
                             {}};
  const pack::AppendResult appended = pack::AppendPackages(append, values);
  std::ofstream(exe, std::ios::binary).write(reinterpret_cast<const char*>(appended.bytes.data()),
                                             static_cast<std::streamsize>(appended.bytes.size()));
  return {folder, exe};
}

inline double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace isp::bench
