// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How isp-pack is called: the whole text, and one command's part of it.

#include <optional>
#include <string>
#include <string_view>

namespace isp::pack {

std::string Usage();

// The synopsis and description of one command; none for an unknown word.
std::optional<std::string> CommandUsage(std::string_view command);

}  // namespace isp::pack
