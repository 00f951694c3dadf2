#include "pack/file_io.h"

#include <fstream>
#include <random>
#include <system_error>

namespace isp::pack {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot read \"" + path.string() + "\": no such file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open \"" + path.string() + "\"";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read \"" + path.string() + "\"";
    return std::nullopt;
  }
  return bytes;
}

FileResult WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                               std::optional<std::filesystem::perms> permissions) {
  std::random_device entropy;
  std::filesystem::path temp = path;
  temp += ".tmp-" + std::to_string(entropy());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return {false, "cannot create \"" + temp.string() + "\""};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return {false, "cannot write \"" + temp.string() + "\""};
    }
  }
  std::error_code ec;
  if (permissions) std::filesystem::permissions(temp, *permissions, ec);
  if (!ec) std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return {false, "cannot write \"" + path.string() + "\": " + ec.message()};
  }
  return {true, {}};
}

}  // namespace isp::pack
