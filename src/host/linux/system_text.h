// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the system tells about a port in short texts: the name of a group and
// the first line of a sysfs or /proc file.

#include <grp.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace isp {

// The group's name, or "gid N" when the system knows none.
inline std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return "gid " + std::to_string(gid);
}

// Empty when the file cannot be read.
inline std::string ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace isp
