// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which serial ports the system has, and where a port name leads.
//
// The system's own ports are the entries of /sys/class/tty that have a
// `device` link (ttyUSB0, ttyS0, ...). Port aliases COM1..COM256 are symlinks
// in an alias folder (/dev, or the folder the program is told), so that a
// port number on the command line can name any device.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace isp {

inline constexpr int kMaxComAlias = 256;

// n for a name "COMn" with n in 1..256 written without leading zeros.
std::optional<int> ComAliasNumber(const std::string& name);

// The system's ports, then the aliases that lead to something that exists now
// (a dangling link is a port that is not there). Each group in name order;
// the caller sorts for display. Missing folders give no entries.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysClassTtyDir,
                                         const std::filesystem::path& aliasDir);

// The device path for a port name: "COMn" is the link in the alias folder, an
// absolute path is itself, any other name lives in /dev. Empty for a name that
// is empty or climbs out with "..".
std::filesystem::path ResolvePortPath(const std::string& name,
                                      const std::filesystem::path& aliasDir);

// The alias folder from its setting: /dev when the setting is absent or empty.
std::filesystem::path AliasDirFrom(const char* setting);

}  // namespace isp
