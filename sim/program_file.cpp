// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/program_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "packages/container.h"
#include "packages/container_scan.h"

namespace isp::sim {

namespace {

// A container as a file: marker, length, data, check.
std::optional<std::vector<uint8_t>> Unseal(const std::vector<uint8_t>& bytes,
                                           const SharedValues& values, std::string& error) {
  const auto marker = ContainerMarker();
  if (bytes.size() < kContainerHeaderSize + kContainerCheckSize ||
      !std::equal(marker.begin(), marker.end(), bytes.begin())) {
    return std::nullopt;
  }
  const std::size_t lengthAt = kContainerMarkerSize;
  const uint32_t length = uint32_t{bytes[lengthAt]} | uint32_t{bytes[lengthAt + 1]} << 8 |
                          uint32_t{bytes[lengthAt + 2]} << 16 | uint32_t{bytes[lengthAt + 3]} << 24;
  if (!IsKnownContainerLength(length) || bytes.size() != kContainerHeaderSize + length) {
    error = "container of length " + std::to_string(length) + " is not a known package";
    return std::nullopt;
  }
  const std::size_t dataSize = length - kContainerLengthSize;
  std::vector<uint8_t> data(
      bytes.begin() + kContainerHeaderSize,
      bytes.begin() + static_cast<std::ptrdiff_t>(kContainerHeaderSize + dataSize));
  const std::size_t checkAt = kContainerHeaderSize + dataSize;
  const uint32_t check = uint32_t{bytes[checkAt]} | uint32_t{bytes[checkAt + 1]} << 8 |
                         uint32_t{bytes[checkAt + 2]} << 16 | uint32_t{bytes[checkAt + 3]} << 24;
  if (Descramble(data, {values.containerKeySeed, values.containerCheckSeed}) != check) {
    error = "container check does not match";
    return std::nullopt;
  }
  return data;
}

std::optional<Family> FamilyOfDataLength(std::size_t size) {
  for (const FamilyInfo& info : AllFamilies()) {
    if (info.dataLength == size) return info.family;
  }
  return std::nullopt;
}

}  // namespace

ProgramFile ProgramFromBytes(std::vector<uint8_t> bytes, std::optional<Family> family,
                             const SharedValues& values) {
  ProgramFile result;
  if (std::optional<std::vector<uint8_t>> data = Unseal(bytes, values, result.error)) {
    bytes = std::move(*data);
  }
  if (!result.error.empty()) return result;
  result.family = family ? family : FamilyOfDataLength(bytes.size());
  if (!result.family) {
    result.error = "a file of " + std::to_string(bytes.size()) +
                   " bytes is no package of any family; name the family";
    return result;
  }
  const FamilyInfo& info = GetFamilyInfo(*result.family);
  if (bytes.size() != info.dataLength && bytes.size() > std::size_t{info.imagePages} * kPageSize) {
    result.error = "a file of " + std::to_string(bytes.size()) + " bytes does not fit the " +
                   std::string(info.name) + " flash";
    return result;
  }
  result.data = std::move(bytes);
  return result;
}

ProgramFile ReadProgramFile(const std::string& path, std::optional<Family> family,
                            const SharedValues& values) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ProgramFile result;
    result.error = "cannot read " + path;
    return result;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  return ProgramFromBytes(std::move(bytes), family, values);
}

PackageList ReadPackagesInExecutable(const std::string& path, Family family,
                                     const SharedValues& values) {
  PackageList list;
  const ContainerSeeds seeds{values.containerKeySeed, values.containerCheckSeed};
  std::vector<uint8_t> image(kProgramImageSize);
  ScanResume resume;
  for (uint32_t n = 1;; ++n) {
    const ContainerRead read = ReadPackageFromExecutable(path, n, seeds, image, &resume);
    if (read.status == ReadStatus::NotFound) break;
    if (read.status == ReadStatus::ReadError) {
      list.error = "cannot read package " + std::to_string(n) + " of " + path;
      break;
    }
    if (read.family != family) continue;
    const std::size_t size = GetFamilyInfo(family).dataLength;
    list.packages.emplace_back(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return list;
}

}  // namespace isp::sim
