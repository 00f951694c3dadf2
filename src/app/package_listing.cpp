// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/package_listing.h"

#include <ostream>

namespace isp {
namespace {

// What a package without a caption is: nothing in it names its device, and
// here no operator chooses one.
constexpr std::string_view kNoIdentity = "(no identity block: the operator chooses the device type)";

// "NN: " with nothing after it.
bool CaptionMissing(std::string_view line) {
  const std::size_t colon = line.find(": ");
  return colon != std::string_view::npos && colon + 2 == line.size();
}

}  // namespace

void PrintPackageListing(std::ostream& out, const IspContext& ctx, std::string_view caption) {
  const auto& list = ctx.packageSet.PackageList;
  if (list.empty()) {
    out << "No firmware package is loaded.\n";
    return;
  }
  out << "Packages:\n";
  for (const auto& line : list) out << line << (CaptionMissing(line) ? kNoIdentity : "") << '\n';

  out << "Current package:\n";
  if (caption.empty()) {
    out << "  " << kNoIdentity << '\n';
    return;
  }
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

void PrintPackageProblems(std::ostream& err, const IspContext& ctx) {
  if (const auto& failure = ctx.packageSet.scanFailure) {
    err << "isp: package " << failure->index << " could not be read: " << failure->reason << '\n';
  }
}

}  // namespace isp
