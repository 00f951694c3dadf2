// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/file_range_reader.h"

#include <array>
#include <limits>

namespace isp {

FileRangeReader::FileRangeReader(const std::string& path)
    : stream_(path, std::ios::binary | std::ios::in) {
  if (!stream_.is_open()) return;
  stream_.seekg(0, std::ios::end);
  const std::streamoff end = stream_.tellg();
  if (!stream_ || end < 0) return;
  size_ = static_cast<uint64_t>(end);
  open_ = true;
}

bool FileRangeReader::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  bytesRead_ += out.size();
  ++readCount_;
  // Compares with the bytes left instead of adding offset and length, which could wrap around for
  // a huge offset.
  if (!open_ || offset > size_ || out.size() > size_ - offset) return false;
  if (out.empty()) return true;
  constexpr auto kLargestOffset = static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max());
  if (offset > kLargestOffset) return false;
  // An earlier short read leaves the stream's error flags set, and the seek would then fail;
  // clearing them keeps one failed read from spoiling the next.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!stream_) return false;
  stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return stream_.gcount() == static_cast<std::streamsize>(out.size());
}

bool FileRangeReader::ReadLittleEndian32(uint64_t offset, uint32_t& value) {
  std::array<uint8_t, 4> bytes{};
  if (!ReadAt(offset, bytes)) return false;
  value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
          uint32_t{bytes[3]} << 24;
  return true;
}

}  // namespace isp
