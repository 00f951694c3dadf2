// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads exact byte ranges of a file that is opened once: every read either
// fills its whole buffer from inside the file or reports failure.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace isp {

class FileRangeReader {
 public:
  // Opens the file read-only; IsOpen() tells whether that worked and its size is known.
  explicit FileRangeReader(const std::string& path);

  bool IsOpen() const { return open_; }
  uint64_t Size() const { return size_; }

  // Fills out with the bytes at offset. False when the range reaches past the
  // end of the file or the read fails; out is then undefined.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out);

  // The 4 bytes at offset as a little-endian value.
  bool ReadLittleEndian32(uint64_t offset, uint32_t& value);

  // The work done so far: bytes asked for and reads made, failed ones included.
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t ReadCount() const { return readCount_; }

 private:
  std::ifstream stream_;
  uint64_t size_ = 0;
  bool open_ = false;
  uint64_t bytesRead_ = 0;
  uint64_t readCount_ = 0;
};

}  // namespace isp
