#pragma once
// Whole-file reads and writes for the packaging tool. A write goes to a
// temporary file beside the target and is renamed into place only when
// complete, so a failure never leaves a half-made output.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace isp::pack {

struct FileResult {
  bool ok = false;
  std::string error;
};

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::string& error);

FileResult WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace isp::pack
