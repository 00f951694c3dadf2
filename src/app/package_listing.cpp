#include "app/package_listing.h"

#include <ostream>

namespace isp {

void PrintPackageListing(std::ostream& out, const IspContext& ctx, std::string_view caption) {
  const auto& list = ctx.packageSet.PackageList;
  if (list.empty()) {
    out << "No firmware package is loaded.\n";
    return;
  }
  out << "Packages:\n";
  for (const auto& line : list) out << line << '\n';

  out << "Current package:\n";
  // The caption holds the device name and the version on two lines.
  std::size_t start = 0;
  while (start <= caption.size()) {
    std::size_t end = caption.find("\r\n", start);
    std::string_view line = caption.substr(start, end == std::string_view::npos ? end : end - start);
    out << "  " << line << '\n';
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
}

}  // namespace isp
