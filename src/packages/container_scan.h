// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Finding package n among the containers appended to the executable, and
// reading a container's data into the program image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "packages/container.h"
#include "packages/descramble_memo.h"
#include "packages/file_range_reader.h"
#include "packages/processor_family.h"

namespace isp {

enum class ReadStatus { Found, NotFound, ReadError };

// Why a read error happened, for the person who reads the message.
enum class ReadProblem : uint8_t {
  None,
  CannotOpen,     // the file cannot be opened
  CannotRead,     // reading the file failed
  NoPackageZero,  // packages count from 1
  BrokenChain,    // a container before it has a negative length
  UnknownLength,  // L is no family's container length
  CutShort,       // the file ends inside the data or the check
  CheckMismatch,  // damaged, or sealed with other seeds
  ImageTooSmall,  // the caller's image cannot hold the family's data
};

struct ContainerRead {
  ReadStatus status = ReadStatus::ReadError;
  // L of the container, once its length field was read.
  int32_t length = 0;
  // The family of L whenever L is known, also on a read error after that
  // point; on Found the image holds the family's D descrambled bytes.
  std::optional<Family> family;
  ReadProblem problem = ReadProblem::None;  // set on ReadError
};

// A read error in words ("its check does not match: ..."); empty for the others.
std::string DescribeReadProblem(const ContainerRead& read);

// Where a scan stands after finding package `index`: the search for the next
// package starts behind that container's data. A scan that reads the packages
// in order continues from here instead of passing over the earlier ones again;
// the result is the same as a scan from the start of the same file. A scan
// for package `index` itself reads its marker and length again at the place
// recorded and searches no further when they still stand there.
struct ScanResume {
  uint32_t index = 0;       // 0: nothing found yet
  uint64_t dataOffset = 0;  // just behind the length field of package `index`
  int32_t length = 0;       // its L
};

// Reads package n (1-based, in file order from the scan start offset, or from
// the end of the file's ELF image when that lies further) of the executable
// at path into image, which must hold at least D bytes.
//  - NotFound: fewer than n containers. A marker counts only when it ends before
//    the last 8 bytes of the file; a marker with length 0 is passed over; the
//    data and check of earlier containers are skipped, never searched.
//  - ReadError: the file cannot be read, an earlier container has a negative
//    length, n is 0, L is not a family's length (no data byte is read), the data
//    or check is cut short, or the check does not match. After a read error
//    past the length check the image may be overwritten: treat it as invalid.
// With `resume` at package n - 1 the search continues from there; a found
// package n is recorded in it. With a memo, data read before descrambles
// from it (the data is still read from the file and the check compared).
ContainerRead ReadPackageFromExecutable(const std::string& path, uint32_t n, ContainerSeeds seeds,
                                        std::span<uint8_t> image, ScanResume* resume = nullptr,
                                        DescrambleMemo* memo = nullptr);

// The same on a file already open; the scan's work shows in the reader's counts.
ContainerRead ReadPackageFromFile(FileRangeReader& file, uint32_t n, ContainerSeeds seeds,
                                  std::span<uint8_t> image, ScanResume* resume = nullptr,
                                  DescrambleMemo* memo = nullptr);

// Finds package n as above without reading its data: Found with L (and its
// family when known), NotFound or ReadError.
ContainerRead LocatePackageInExecutable(const std::string& path, uint32_t n);

// Reads a container body (L - 4 scrambled bytes, then the 4-byte check) that
// starts at bodyOffset of file and must end by bodyEnd; descrambles the data
// into image and compares the check. An unknown L is a read error before any
// byte is read.
ContainerRead ReadContainerBody(FileRangeReader& file, uint64_t bodyOffset, uint64_t bodyEnd,
                                int32_t length, ContainerSeeds seeds, std::span<uint8_t> image,
                                DescrambleMemo* memo = nullptr);

}  // namespace isp
