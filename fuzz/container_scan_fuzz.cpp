// SPDX-License-Identifier: GPL-2.0-or-later
// The containers appended to an executable: the scan, each container read
// alone and in order, and the loading of every package at start-up.
// Input: the file's bytes from the scan start offset on; the harness puts the
// program's own part (which the scan never examines) in front.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "fuzz/fuzz_support.h"
#include "host/plain_controls.h"
#include "packages/container_scan.h"

namespace {

using namespace isp;

// Packages looked for in one file; more than a fuzzed file of this size holds.
constexpr uint32_t kPackagesLookedFor = 6;

std::size_t LargestDataLength() {
  std::size_t largest = 0;
  for (const FamilyInfo& info : AllFamilies()) largest = std::max<std::size_t>(largest, info.dataLength);
  return largest;
}

std::string Describe(uint32_t n, const ContainerRead& a, const ContainerRead& b) {
  return "package " + std::to_string(n) + ": status " + std::to_string(static_cast<int>(a.status)) + "/" +
         std::to_string(static_cast<int>(b.status)) + ", length " + std::to_string(a.length) + "/" +
         std::to_string(b.length);
}

// Reading package n from the start and reading it where package n - 1 ended
// must find the same; locating it must agree with reading it.
void CompareScans(const std::string& path, const SharedValues& values) {
  const ContainerSeeds seeds{values.containerKeySeed, values.containerCheckSeed};
  const std::size_t largest = LargestDataLength();
  static std::vector<uint8_t> alone(largest), inOrder(largest);
  ScanResume resume;
  for (uint32_t n = 1; n <= kPackagesLookedFor; ++n) {
    const ContainerRead fresh = ReadPackageFromExecutable(path, n, seeds, alone);
    const ContainerRead resumed = ReadPackageFromExecutable(path, n, seeds, inOrder, &resume);
    fuzz::Require(fresh.status == resumed.status && fresh.family == resumed.family,
                  "a resumed scan finds another package than a scan from the start", Describe(n, fresh, resumed));
    if (fresh.status == ReadStatus::Found) {
      fuzz::Require(fresh.length == resumed.length && fresh.family.has_value(),
                    "a found package without its family or length", Describe(n, fresh, resumed));
      const std::size_t dataLength = GetFamilyInfo(*fresh.family).dataLength;
      fuzz::Require(std::equal(alone.begin(), alone.begin() + static_cast<std::ptrdiff_t>(dataLength),
                               inOrder.begin()),
                    "a resumed scan reads other data", Describe(n, fresh, resumed));
    }
    const ContainerRead located = LocatePackageInExecutable(path, n);
    if (fresh.status == ReadStatus::Found) {
      fuzz::Require(located.status == ReadStatus::Found && located.length == fresh.length,
                    "a package that reads is not located", Describe(n, fresh, located));
    }
    if (fresh.status == ReadStatus::NotFound) {
      fuzz::Require(located.status == ReadStatus::NotFound, "a package that is missing is located",
                    Describe(n, fresh, located));
    }
    if (fresh.status != ReadStatus::Found) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchPath("executable");
  static const std::vector<uint8_t> programPart(kScanStartOffset, 0x90);
  fuzz::WriteFile(path, programPart, std::span(data, size));

  const SharedValues& values = BuiltInSharedValues();
  CompareScans(path, values);

  // Start-up as the program does it: every package loaded once, then the first made current.
  fuzz::DecliningOperator op;
  PlainControls controls;
  IspContext ctx(values, op, controls, PackageSources{path, {}, {}});
  const StartupResult started = LoadPackagesAtStartup(ctx);
  // A start-up that loaded nothing must not leave a success for a script to read.
  if (!started.packageLoaded) {
    fuzz::Require(ExitResultClass(ctx.state.ExitCode) == kExitNoPackage, "nothing loaded, yet no exit code 1");
  }
  return 0;
}
