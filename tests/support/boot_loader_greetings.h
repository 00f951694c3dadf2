// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a simulated boot loader says first: the prompt, or the announcement
// of those that announce themselves until the tool answers.

#include <string>

namespace isp::sim {

inline const std::string kPrompt = "?";
inline const std::string kAnnouncement = "????????";

}  // namespace isp::sim
