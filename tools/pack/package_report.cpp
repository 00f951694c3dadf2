// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/package_report.h"

#include <ostream>
#include <vector>

#include "common/text_format.h"
#include "packages/container_scan.h"
#include "packages/device_catalogue.h"
#include "packages/identity_block.h"
#include "packages/package_identity.h"
#include "packages/resource_bundle.h"

namespace isp::pack {
namespace {

// Only the first dataLength bytes of the buffer are taken as this package; the rest may be left
// from an earlier one. Without an identity block the type stays "-".
void PrintPackage(std::ostream& out, const std::string& where, Family family,
                  std::span<const uint8_t> image, const SharedValues& values) {
  const FamilyInfo& info = GetFamilyInfo(family);
  PackageIdentity identity =
      ReadPackageIdentity(image.first(info.dataLength), info, values.fingerprints);
  std::string type = "-";
  std::string label = "(asks for the device)";
  if (identity.FromIdentityBlock()) {
    const CatalogueEntry entry = CatalogueLookup(identity.hardwareType);
    type = std::to_string(identity.hardwareType);
    label = std::string(entry.label) + std::string(entry.suffix);
  }
  out << where << "  " << info.name << "  type " << type << "  " << label
      << VersionText(identity.version) << '\n';
}

}  // namespace

std::string ReportPackages(const std::string& path, const SharedValues& values, std::ostream& out,
                           uint64_t* scanBytesRead) {
  const ContainerSeeds seeds{values.containerKeySeed, values.containerCheckSeed};
  std::vector<uint8_t> image(kProgramImageSize);
  // One reader, and each search goes on from the package before.
  FileRangeReader file(path);
  ScanResume resume;
  for (uint32_t n = 1;; ++n) {
    ContainerRead read = ReadPackageFromFile(file, n, seeds, image, &resume);
    // Copied before the status is looked at, so the caller has the count on a read error too.
    if (scanBytesRead != nullptr) *scanBytesRead = file.BytesRead();
    if (read.status == ReadStatus::NotFound) {
      if (n == 1) out << "no packages\n";
      break;
    }
    if (read.status == ReadStatus::ReadError) {
      return "package " + std::to_string(n) + " cannot be read: " + DescribeReadProblem(read);
    }
    PrintPackage(out, DecimalText(static_cast<int32_t>(n), 2), *read.family, image, values);
  }
  for (const std::string& name : ListNamedResources(path)) {
    auto bytes = ReadNamedResource(path, name);
    // A resource holds the data and the check: its size is the container length.
    const auto length = static_cast<int32_t>(bytes ? bytes->size() : 0);
    ContainerRead read = ReadPackageFromResource(path, name, length, seeds, image);
    // NotFound is an error here, unlike in the scan, because the name was just listed.
    if (read.status != ReadStatus::Found) return "resource " + name + " cannot be read";
    PrintPackage(out, "resource " + name, *read.family, image, values);
  }
  return {};
}

}  // namespace isp::pack
