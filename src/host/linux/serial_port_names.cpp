// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/serial_port_names.h"

#include <algorithm>
#include <system_error>

namespace isp {
namespace {

namespace fs = std::filesystem;

// The order is by character, so COM10 comes before COM2.
std::vector<std::string> SortedNames(const fs::path& dir, bool (*accept)(const fs::directory_entry&)) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return names;
  for (const fs::directory_entry& entry : it) {
    if (accept(entry)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasDeviceLink(const fs::directory_entry& entry) {
  std::error_code error;
  return fs::is_symlink(entry.path() / "device", error);
}

bool IsLiveComAlias(const fs::directory_entry& entry) {
  if (!ComAliasNumber(entry.path().filename().string())) return false;
  std::error_code error;
  if (!fs::is_symlink(entry.symlink_status(error))) return false;
  return fs::exists(entry.path(), error);  // follows the link
}

}  // namespace

std::optional<int> ComAliasNumber(const std::string& name) {
  // At most three digits get through, so the sum below cannot overflow. COM256 gives 256, while
  // COM257 and COM07 are refused.
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return std::nullopt;
  if (name[3] == '0') return std::nullopt;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  if (number < 1 || number > kMaxComAlias) return std::nullopt;
  return number;
}

std::vector<std::string> ListSerialPorts(const fs::path& sysClassTtyDir, const fs::path& aliasDir) {
  std::vector<std::string> ports = SortedNames(sysClassTtyDir, HasDeviceLink);
  const std::vector<std::string> aliases = SortedNames(aliasDir, IsLiveComAlias);
  ports.insert(ports.end(), aliases.begin(), aliases.end());
  return ports;
}

fs::path ResolvePortPath(const std::string& name, const fs::path& aliasDir) {
  // A NUL would end the path early in a C call, which would then see a different name from the one
  // checked here.
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  const fs::path asPath(name);
  for (const fs::path& part : asPath) {
    // Whole components are compared, so "a..b" passes and "x/../y" does not.
    if (part == "..") return {};
  }
  // An out-of-range name such as COM300 is no alias and ends up as /dev/COM300.
  if (ComAliasNumber(name)) return aliasDir / name;
  if (asPath.is_absolute()) return asPath;
  return fs::path("/dev") / asPath;
}

fs::path AliasDirFrom(const char* setting) {
  if (setting == nullptr || *setting == '\0') return "/dev";
  return setting;
}

}  // namespace isp
