// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whole-file reads and writes for the packaging tool. Only regular files are
// read, so a FIFO never blocks it and a device never feeds it without end. A
// write goes to a temporary file beside the target, is flushed to the disk
// and renamed into place only when complete, so a failure never leaves a
// half-made output; it replaces only a regular file or makes a new name, and
// never follows a symbolic link to what it points to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace isp::pack {

// The largest input read whole: far above any program with its packages, far
// below what would exhaust the memory of a build machine.
inline constexpr std::uintmax_t kLargestInput = 256u * 1024 * 1024;

struct FileResult {
  bool ok = false;
  std::string error;
};

// The whole file; on failure empty, with error naming the file and saying why
// ("it is a folder", "it is a FIFO, not a regular file", "no such file", ...).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                                  std::uintmax_t limit = kLargestInput);

// Empty when path names a regular file of at most limit bytes; else why
// not, naming the path. Nothing is opened.
std::string CheckInputPath(const std::filesystem::path& path, std::uintmax_t limit = kLargestInput);

// Empty when path may be written (a regular file, or no file of that name);
// else why not, naming the path.
std::string CheckOutputPath(const std::filesystem::path& path);

FileResult WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace isp::pack
