// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/resource_bundle.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "packages/file_range_reader.h"

namespace isp {

namespace {

// These field widths define the directory format. `BuildResourceBundle` writes with them and
// `ReadDirectory` reads with them, so changing one makes existing bundles unreadable.
constexpr std::size_t kCountSize = 4;
constexpr std::size_t kNameLengthSize = 2;
constexpr std::size_t kOffsetSize = 4;
constexpr std::size_t kSizeSize = 4;
constexpr uint64_t kLargestField = std::numeric_limits<uint32_t>::max();
constexpr std::size_t kLargestName = std::numeric_limits<uint16_t>::max();

// Where a resource lies in the file.
struct ResourceEntry {
  std::string name;
  // Counted from the start of the file, unlike the offset stored in the directory, which counts
  // from the start of the bundle.
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The value 0x0102 written in 4 bytes becomes 02 01 00 00. Higher bytes that do not fit are
// dropped silently, so callers have to check the limits themselves.
void AppendLittleEndian(std::vector<uint8_t>& out, uint64_t value, std::size_t byteCount) {
  for (std::size_t i = 0; i < byteCount; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Does no bounds check; the caller must know that the bytes are there.
uint64_t LittleEndianAt(std::span<const uint8_t> bytes, std::size_t offset, std::size_t byteCount) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < byteCount; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

// A lookup returns the first match, so a second resource of the same name could never be reached.
// A name above 65535 bytes would not fit its two-byte length field.
void CheckNames(const std::vector<NamedResource>& resources) {
  std::set<std::string_view> seen;
  for (const NamedResource& resource : resources) {
    if (resource.name.empty()) throw std::invalid_argument("resource without a name");
    if (resource.name.size() > kLargestName) throw std::invalid_argument("resource name too long");
    if (!seen.insert(resource.name).second) {
      throw std::invalid_argument("resource named twice: " + resource.name);
    }
  }
}

bool HoldsContainerMarker(std::span<const uint8_t> bytes) {
  const auto marker = ContainerMarker();
  return std::search(bytes.begin(), bytes.end(),
                     std::boyer_moore_horspool_searcher(marker.begin(), marker.end())) !=
         bytes.end();
}

// Reads a little-endian number of byteCount bytes at cursor of the directory;
// false when the directory ends first.
bool TakeNumber(std::span<const uint8_t> directory, std::size_t& cursor, std::size_t byteCount,
                uint64_t& value) {
  // The cursor never passes the end of the directory, so this subtraction cannot wrap. On failure
  // neither the cursor nor the value is changed.
  if (directory.size() - cursor < byteCount) return false;
  value = LittleEndianAt(directory, cursor, byteCount);
  cursor += byteCount;
  return true;
}

// The directory of the bundle at the end of file; none when there is no sound one.
std::optional<std::vector<ResourceEntry>> ReadDirectory(FileRangeReader& file) {
  // The size test also keeps the trailer position below from wrapping under zero.
  if (!file.IsOpen() || file.Size() < kResourceTrailerSize) return std::nullopt;
  const uint64_t fileSize = file.Size();
  std::array<uint8_t, kResourceTrailerSize> trailer{};
  if (!file.ReadAt(fileSize - kResourceTrailerSize, trailer)) return std::nullopt;
  // The trailer holds the directory size in bytes 0 to 3, the bundle size in bytes 4 to 7 and the
  // magic word in the next eight.
  const std::string_view magic(reinterpret_cast<const char*>(trailer.data() + 8), 8);
  if (magic != kResourceBundleMagic) return std::nullopt;
  const uint64_t directorySize = LittleEndianAt(trailer, 0, 4);
  const uint64_t bundleSize = LittleEndianAt(trailer, 4, 4);
  // Both sizes come from the file and are checked before use, so the subtractions below cannot
  // wrap and the directory buffer cannot outgrow the file. With a file of 1000 bytes, a bundle of
  // 300, a directory of 40 and a trailer of 16, the bundle starts at 700, the directory at 944,
  // and 244 bytes remain for resources.
  if (bundleSize > fileSize || bundleSize < kResourceTrailerSize + directorySize)
    return std::nullopt;
  const uint64_t bundleStart = fileSize - bundleSize;
  const uint64_t directoryStart = fileSize - kResourceTrailerSize - directorySize;
  const uint64_t resourceAreaSize = directoryStart - bundleStart;

  std::vector<uint8_t> directory(static_cast<std::size_t>(directorySize));
  if (!file.ReadAt(directoryStart, directory)) return std::nullopt;
  std::size_t cursor = 0;
  uint64_t count = 0;
  if (!TakeNumber(directory, cursor, kCountSize, count)) return std::nullopt;
  std::vector<ResourceEntry> entries;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameLength = 0;
    if (!TakeNumber(directory, cursor, kNameLengthSize, nameLength)) return std::nullopt;
    if (directory.size() - cursor < nameLength) return std::nullopt;
    ResourceEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(directory.data() + cursor), nameLength);
    cursor += nameLength;
    uint64_t offset = 0;
    if (!TakeNumber(directory, cursor, kOffsetSize, offset) ||
        !TakeNumber(directory, cursor, kSizeSize, entry.size)) {
      return std::nullopt;
    }
    // Testing the offset first keeps the subtraction from wrapping. Together the two tests hold a
    // resource inside the resource area, so it cannot reach into the directory.
    if (offset > resourceAreaSize || entry.size > resourceAreaSize - offset) return std::nullopt;
    entry.offset = bundleStart + offset;
    entries.push_back(std::move(entry));
  }
  // Bytes left over after the last entry mean that count and contents disagree, and the whole
  // directory is rejected.
  if (cursor != directory.size()) return std::nullopt;
  return entries;
}

std::optional<ResourceEntry> FindResource(FileRangeReader& file, std::string_view name) {
  const auto entries = ReadDirectory(file);
  if (!entries) return std::nullopt;
  const auto entry = std::find_if(entries->begin(), entries->end(),
                                  [&](const ResourceEntry& e) { return e.name == name; });
  if (entry == entries->end()) return std::nullopt;
  // Returns a copy, as the list of entries ends with this function.
  return *entry;
}

}  // namespace

std::vector<uint8_t> BuildResourceBundle(const std::vector<NamedResource>& resources) {
  CheckNames(resources);
  std::vector<uint8_t> bundle;
  std::vector<uint8_t> directory;
  AppendLittleEndian(directory, resources.size(), kCountSize);
  for (const NamedResource& resource : resources) {
    AppendLittleEndian(directory, resource.name.size(), kNameLengthSize);
    directory.insert(directory.end(), resource.name.begin(), resource.name.end());
    // Must run before the resource's bytes are appended, while the bundle's size is still the
    // offset where they will start. Resources of 10 and 5 bytes get the offsets 0 and 10.
    AppendLittleEndian(directory, bundle.size(), kOffsetSize);
    AppendLittleEndian(directory, resource.bytes.size(), kSizeSize);
    bundle.insert(bundle.end(), resource.bytes.begin(), resource.bytes.end());
    // Checked in every round, so the next offset is known to fit its four-byte field.
    if (bundle.size() > kLargestField) throw std::length_error("resource bundle too large");
  }
  // Taken before the directory is appended, since `bundle.size()` covers only the resource bytes
  // at this point.
  const uint64_t bundleSize = bundle.size() + directory.size() + kResourceTrailerSize;
  if (bundleSize > kLargestField) throw std::length_error("resource bundle too large");
  bundle.insert(bundle.end(), directory.begin(), directory.end());
  AppendLittleEndian(bundle, directory.size(), 4);
  AppendLittleEndian(bundle, bundleSize, 4);
  bundle.insert(bundle.end(), kResourceBundleMagic.begin(), kResourceBundleMagic.end());
  // Searching the finished bundle also finds a marker that only arises where two resources, or a
  // resource and the directory, meet.
  if (HoldsContainerMarker(bundle)) {
    throw std::invalid_argument("resource bundle would hold the container marker");
  }
  return bundle;
}

// A missing file, an unsound bundle, an unknown name and a failed read all give the same empty
// result.
std::optional<std::vector<uint8_t>> ReadNamedResource(const std::string& path,
                                                      std::string_view name) {
  FileRangeReader file(path);
  const auto entry = FindResource(file, name);
  if (!entry) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(entry->size));
  if (!file.ReadAt(entry->offset, bytes)) return std::nullopt;
  return bytes;
}

// Names come in directory order; a file without a sound bundle gives an empty list.
std::vector<std::string> ListNamedResources(const std::string& path) {
  FileRangeReader file(path);
  std::vector<std::string> names;
  if (const auto entries = ReadDirectory(file)) {
    for (const ResourceEntry& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

ContainerRead ReadPackageFromResource(const std::string& exePath, std::string_view name,
                                      int32_t length, ContainerSeeds seeds,
                                      std::span<uint8_t> image) {
  FileRangeReader file(exePath);
  const auto entry = FindResource(file, name);
  if (!entry) return {ReadStatus::ReadError, length, std::nullopt};
  // The resource's start and end are passed as absolute file positions, while `length` is the
  // caller's expected container length and not the stored size.
  return ReadContainerBody(file, entry->offset, entry->offset + entry->size, length, seeds, image);
}

}  // namespace isp
