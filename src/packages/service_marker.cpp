// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/service_marker.h"

#include "common/settings_file.h"
#include "common/text_format.h"

namespace isp {

bool IsOverwriteRequested(const std::vector<std::string>& args) {
  return !args.empty() && UpperText(args.front()) == "OVERWRITE";
}

bool ServiceMarkerPresent(const std::string& path, std::string_view serviceText) {
  if (path.empty()) return false;
  // Only a regular file holding exactly the text counts; a longer one is
  // refused before it is read.
  const SettingsFileRead file = ReadSettingsFile(path, serviceText.size());
  return file.ok && file.content == serviceText;
}

}  // namespace isp
