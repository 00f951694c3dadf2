// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/executable_packer.h"

#include <algorithm>
#include <stdexcept>

#include "packages/container.h"

namespace isp::pack {
namespace {

// Least significant byte first: 00 01 followed by zeros gives 256. The index is not checked here,
// so the caller has to test the size first.
int32_t ReadLength(const std::vector<uint8_t>& bytes) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < kContainerLengthSize; ++i) {
    value |= static_cast<uint32_t>(bytes[kContainerMarkerSize + i]) << (8 * i);
  }
  return static_cast<int32_t>(value);
}

uint32_t ReadCheck(const std::vector<uint8_t>& bytes) {
  uint32_t value = 0;
  const std::size_t at = bytes.size() - kContainerCheckSize;
  for (std::size_t i = 0; i < kContainerCheckSize; ++i) {
    value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

bool CarriesResources(const std::vector<uint8_t>& executable) {
  if (executable.size() < kResourceBundleMagic.size()) return false;
  return std::equal(kResourceBundleMagic.begin(), kResourceBundleMagic.end(),
                    executable.end() - static_cast<std::ptrdiff_t>(kResourceBundleMagic.size()));
}

}  // namespace

std::string CheckContainer(const std::vector<uint8_t>& container, const SharedValues& values) {
  // This has to come first: ReadLength, ReadCheck and the data range below reach into the
  // container without checks of their own.
  if (container.size() < kContainerHeaderSize + kContainerCheckSize) return "too short for a container";
  const auto marker = ContainerMarker();
  if (!std::equal(marker.begin(), marker.end(), container.begin())) return "no container marker";
  const int32_t length = ReadLength(container);
  if (!IsKnownContainerLength(length)) {
    return "length " + std::to_string(length) + " is not the length of any processor family";
  }
  // The length field counts data and check but not the header, so a field of 1000 needs a
  // container of 1000 plus kContainerHeaderSize bytes; one byte more or less is refused.
  if (container.size() != static_cast<std::size_t>(length) + kContainerHeaderSize) {
    return "container of " + std::to_string(container.size()) + " bytes; its length field says " +
           std::to_string(static_cast<std::size_t>(length) + kContainerHeaderSize);
  }
  std::vector<uint8_t> data(container.begin() + kContainerHeaderSize,
                            container.end() - kContainerCheckSize);
  // Other seeds and damaged bytes both show up as a mismatch here, so the message cannot tell them
  // apart.
  const uint32_t check = Descramble(data, {values.containerKeySeed, values.containerCheckSeed});
  if (check != ReadCheck(container)) {
    return "container check does not match (damaged, or sealed with other shared values)";
  }
  return {};
}

AppendResult AppendPackages(const AppendRequest& request, const SharedValues& values) {
  AppendResult result;
  if (CarriesResources(request.executable)) {
    result.error = "the executable already carries named resources; append to the plain tool";
    return result;
  }
  for (std::size_t i = 0; i < request.containers.size(); ++i) {
    std::string problem = CheckContainer(request.containers[i], values);
    if (!problem.empty()) {
      result.error = "container " + std::to_string(i + 1) + ": " + problem;
      return result;
    }
  }
  std::vector<NamedResource> resources;
  for (const NamedResource& resource : request.resources) {
    std::string problem = CheckContainer(resource.bytes, values);
    if (!problem.empty()) {
      result.error = "resource " + resource.name + ": " + problem;
      return result;
    }
    // A resource holds the container body: data and check, no marker, no length.
    resources.push_back({resource.name, std::vector<uint8_t>(resource.bytes.begin() + kContainerHeaderSize,
                                                             resource.bytes.end())});
  }

  std::vector<uint8_t> bytes = request.executable;
  // The tool looks for containers only from the scan start offset on.
  if (bytes.size() < kScanStartOffset) bytes.resize(kScanStartOffset, 0);
  for (const auto& container : request.containers) {
    bytes.insert(bytes.end(), container.begin(), container.end());
  }
  if (!resources.empty()) {
    // A failure to build the bundle becomes an error text; the bytes joined so far are local and
    // are dropped, so result.bytes stays empty.
    try {
      std::vector<uint8_t> bundle = BuildResourceBundle(resources);
      bytes.insert(bytes.end(), bundle.begin(), bundle.end());
    } catch (const std::exception& e) {
      result.error = std::string("named resources: ") + e.what();
      return result;
    }
  }
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace isp::pack
