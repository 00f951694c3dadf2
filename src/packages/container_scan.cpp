// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/container_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "packages/elf_image_end.h"

namespace isp {

namespace {

// The scan reads the file in blocks of up to this size; neighbouring blocks
// overlap by 15 bytes so a marker across a block boundary is still seen.
constexpr std::size_t kScanBlockSize = 256 * 1024;
// A search starts with a block of this size and doubles it while it finds no
// marker: the next container usually starts right behind the last one, and a
// short search must not read a whole large block.
constexpr std::size_t kFirstScanBlockSize = 4 * 1024;
// A marker counts only when its last byte lies before the last 8 bytes of the
// file, so its length field is always inside the file.
constexpr uint64_t kScanTailSize = 8;

using Marker = std::array<uint8_t, kContainerMarkerSize>;

// The first whole marker in bytes: memchr finds candidates for its first byte
// at memory speed, a compare confirms them.
std::optional<std::size_t> FindInBlock(std::span<const uint8_t> bytes, const Marker& marker) {
  if (bytes.size() < marker.size()) return std::nullopt;
  const uint8_t* begin = bytes.data();
  const uint8_t* last = begin + (bytes.size() - marker.size());
  for (const uint8_t* at = begin; at <= last; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, marker[0], static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr) return std::nullopt;
    if (std::memcmp(at, marker.data(), marker.size()) == 0) return static_cast<std::size_t>(at - begin);
  }
  return std::nullopt;
}

struct MarkerSearch {
  bool readFailed = false;
  std::optional<uint64_t> offset;  // file offset of the marker's first byte
};

// The block of the file the scan read last. Markers that follow each other
// closely (length 0, short skips) are found in it without reading again, so
// the scan reads each byte about once whatever the file holds.
class BlockWindow {
 public:
  // The block's memory is not cleared: only what a read fills is looked at,
  // and a short search touches only the pages of its first small blocks.
  BlockWindow(FileRangeReader& file, uint64_t end)
      : file_(file), end_(end), bytes_(std::make_unique_for_overwrite<uint8_t[]>(kScanBlockSize)) {}

  // The first marker lying wholly inside [from, end) of the file.
  MarkerSearch FindMarker(uint64_t from, const Marker& marker) {
    uint64_t at = from;
    while (at < end_ && end_ - at >= kContainerMarkerSize) {
      if (!Holds(at, kContainerMarkerSize) && !Load(at)) return {true, std::nullopt};
      const auto skip = static_cast<std::size_t>(at - start_);
      if (auto hit = FindInBlock(std::span<const uint8_t>(bytes_.get() + skip, size_ - skip), marker)) {
        return {false, at + *hit};
      }
      if (start_ + size_ >= end_) break;
      // The next block overlaps this one so a marker across the boundary is seen.
      at = start_ + size_ - (kContainerMarkerSize - 1);
    }
    return {};
  }

  // The 4 bytes at offset as a little-endian value, from the block when it holds them.
  bool ReadLittleEndian32(uint64_t offset, uint32_t& value) {
    if (!Holds(offset, kContainerLengthSize)) return file_.ReadLittleEndian32(offset, value);
    const uint8_t* b = bytes_.get() + (offset - start_);
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
  }

 private:
  bool Holds(uint64_t offset, std::size_t count) const {
    return offset >= start_ && offset - start_ <= size_ && size_ - (offset - start_) >= count;
  }

  bool Load(uint64_t at) {
    size_ = 0;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(nextSize_, end_ - at));
    nextSize_ = std::min(2 * nextSize_, kScanBlockSize);
    if (!file_.ReadAt(at, std::span<uint8_t>(bytes_.get(), count))) return false;
    start_ = at;
    size_ = count;
    return true;
  }

  FileRangeReader& file_;
  uint64_t end_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t start_ = 0;
  std::size_t size_ = 0;
  std::size_t nextSize_ = kFirstScanBlockSize;
};

struct Located {
  ReadStatus status = ReadStatus::ReadError;
  int32_t length = 0;
  uint64_t dataOffset = 0;  // just behind the length field
  ReadProblem problem = ReadProblem::None;
};

Located Failed(ReadProblem problem) { return {ReadStatus::ReadError, 0, 0, problem}; }

// Package n where an earlier scan of the file found it, when its marker and
// length still stand there; none otherwise.
std::optional<Located> LocateAgain(FileRangeReader& file, const Marker& marker, const ScanResume& place) {
  if (place.dataOffset < kScanStartOffset + kContainerHeaderSize) return std::nullopt;
  const uint64_t markerOffset = place.dataOffset - kContainerHeaderSize;
  std::array<uint8_t, kContainerHeaderSize> header{};
  if (!file.ReadAt(markerOffset, header)) return std::nullopt;
  if (!std::equal(marker.begin(), marker.end(), header.begin())) return std::nullopt;
  const uint8_t* b = header.data() + kContainerMarkerSize;
  const uint32_t length = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  if (static_cast<int32_t>(length) != place.length || length == 0) return std::nullopt;
  const uint64_t searchEnd = file.Size() > kScanTailSize ? file.Size() - kScanTailSize : 0;
  if (markerOffset + kContainerMarkerSize > searchEnd) return std::nullopt;
  return Located{ReadStatus::Found, place.length, place.dataOffset};
}

// The length field of container n and where its data starts.
Located LocateContainer(FileRangeReader& file, uint32_t n, ScanResume* resume = nullptr) {
  if (!file.IsOpen()) return Failed(ReadProblem::CannotOpen);
  if (n == 0) return Failed(ReadProblem::NoPackageZero);
  const Marker marker = ContainerMarker();
  const uint64_t searchEnd = file.Size() > kScanTailSize ? file.Size() - kScanTailSize : 0;
  BlockWindow window(file, searchEnd);

  if (resume != nullptr && resume->index == n) {
    if (std::optional<Located> again = LocateAgain(file, marker, *resume)) return *again;
  }
  uint64_t position = 0;
  Located located;
  uint64_t first = 1;
  if (resume != nullptr && resume->index != 0 && resume->index + 1 == n) {
    first = n;
    located.length = resume->length;
    located.dataOffset = resume->dataOffset;
  } else {
    // The tool scans only its own executable, whose ELF image holds no
    // marker and has the containers appended behind it.
    position = ContainerScanStart(file);
  }
  for (uint64_t j = first; j <= n; ++j) {
    if (j > 1) {
      // Skip the data and check of container j - 1. A negative length would
      // send the scan back over containers already passed: the chain is broken.
      if (located.length < 0) return Failed(ReadProblem::BrokenChain);
      position = located.dataOffset + static_cast<uint64_t>(located.length);
    }
    located.length = 0;
    while (located.length == 0) {
      const MarkerSearch search = window.FindMarker(position, marker);
      if (search.readFailed) return Failed(ReadProblem::CannotRead);
      if (!search.offset) return {ReadStatus::NotFound, 0, 0};
      uint32_t rawLength = 0;
      if (!window.ReadLittleEndian32(*search.offset + kContainerMarkerSize, rawLength)) {
        return Failed(ReadProblem::CannotRead);
      }
      located.length = static_cast<int32_t>(rawLength);
      located.dataOffset = *search.offset + kContainerHeaderSize;
      position = located.dataOffset;  // a length of 0 is passed over
    }
  }
  located.status = ReadStatus::Found;
  if (resume != nullptr) *resume = ScanResume{n, located.dataOffset, located.length};
  return located;
}

}  // namespace

std::string DescribeReadProblem(const ContainerRead& read) {
  switch (read.problem) {
    case ReadProblem::None: return {};
    case ReadProblem::CannotOpen: return "the file cannot be opened";
    case ReadProblem::CannotRead: return "reading the file failed";
    case ReadProblem::NoPackageZero: return "there is no package 0";
    case ReadProblem::BrokenChain: return "a container before it has a negative length";
    case ReadProblem::UnknownLength:
      return "its length " + std::to_string(read.length) + " is no processor family's container length";
    case ReadProblem::CutShort: return "the file ends inside it";
    case ReadProblem::CheckMismatch:
      return "its check does not match: the data is damaged or was sealed with other shared values";
    case ReadProblem::ImageTooSmall: return "the program image is too small for its family";
  }
  return "unknown problem";
}

ContainerRead ReadContainerBody(FileRangeReader& file, uint64_t bodyOffset, uint64_t bodyEnd,
                                int32_t length, ContainerSeeds seeds, std::span<uint8_t> image,
                                DescrambleMemo* memo) {
  ContainerRead result{ReadStatus::ReadError, length, IsKnownContainerLength(length)};
  auto failed = [&result](ReadProblem problem) {
    result.problem = problem;
    return result;
  };
  if (!result.family) return failed(ReadProblem::UnknownLength);
  const std::size_t dataLength = GetFamilyInfo(*result.family).dataLength;
  if (image.size() < dataLength) return failed(ReadProblem::ImageTooSmall);
  if (bodyOffset > bodyEnd || bodyEnd - bodyOffset < dataLength + kContainerCheckSize) {
    return failed(ReadProblem::CutShort);
  }
  const std::span<uint8_t> data = image.first(dataLength);
  if (!file.ReadAt(bodyOffset, data)) return failed(ReadProblem::CannotRead);
  uint32_t storedCheck = 0;
  if (!file.ReadLittleEndian32(bodyOffset + dataLength, storedCheck)) {
    return failed(ReadProblem::CannotRead);
  }
  const uint32_t check = memo != nullptr ? memo->Descramble(data, data, seeds, storedCheck)
                                         : Descramble(data, seeds);
  if (storedCheck != check) return failed(ReadProblem::CheckMismatch);
  result.status = ReadStatus::Found;
  return result;
}

ContainerRead ReadPackageFromExecutable(const std::string& path, uint32_t n, ContainerSeeds seeds,
                                        std::span<uint8_t> image, ScanResume* resume,
                                        DescrambleMemo* memo) {
  FileRangeReader file(path);
  return ReadPackageFromFile(file, n, seeds, image, resume, memo);
}

ContainerRead ReadPackageFromFile(FileRangeReader& file, uint32_t n, ContainerSeeds seeds,
                                  std::span<uint8_t> image, ScanResume* resume, DescrambleMemo* memo) {
  const Located located = LocateContainer(file, n, resume);
  if (located.status != ReadStatus::Found) return {located.status, 0, std::nullopt, located.problem};
  return ReadContainerBody(file, located.dataOffset, file.Size(), located.length, seeds, image, memo);
}

ContainerRead LocatePackageInExecutable(const std::string& path, uint32_t n) {
  FileRangeReader file(path);
  const Located located = LocateContainer(file, n);
  if (located.status != ReadStatus::Found) return {located.status, 0, std::nullopt, located.problem};
  return {ReadStatus::Found, located.length, IsKnownContainerLength(located.length)};
}

}  // namespace isp
