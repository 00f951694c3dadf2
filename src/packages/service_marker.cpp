#include "packages/service_marker.h"

#include <fstream>
#include <iterator>

#include "common/text_format.h"

namespace isp {

bool IsOverwriteRequested(const std::vector<std::string>& args) {
  return !args.empty() && UpperText(args.front()) == "OVERWRITE";
}

bool ServiceMarkerPresent(const std::string& path, std::string_view serviceText) {
  if (path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Read one byte more than needed so that a longer file is told apart.
  std::string content(serviceText.size() + 1, '\0');
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (file.bad()) return false;
  content.resize(static_cast<std::size_t>(file.gcount()));
  return content == serviceText;
}

}  // namespace isp
