// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The texts that name a loaded package: its caption (device name and version)
// and the group captions of companion packages.

#include <cstdint>
#include <string>
#include <string_view>

namespace isp {

// Device label, a line break and the version text. An old firmware of the
// dual-modem modules only supports the first modem, so its label drops "/SIM900".
std::string PackageCaptionText(std::string_view label, std::string_view versionText,
                               std::string_view versionRecord);

// The text with its first carriage return and line feed removed.
std::string WithoutFirstLineBreak(std::string text);

}  // namespace isp
