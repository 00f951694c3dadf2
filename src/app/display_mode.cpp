// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/display_mode.h"

#include <string_view>

namespace isp {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// Platforms that draw into memory only; "offscreen:option=..." counts too.
bool DrawsOffScreen(std::string_view platform) {
  // Without a colon, find gives npos and substr keeps the whole name.
  platform = platform.substr(0, platform.find(':'));
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace

DisplayChoice ChooseDisplay(const char* display, const char* waylandDisplay,
                            const char* qtPlatform) {
  if (IsSet(qtPlatform)) return DisplayChoice{false, DrawsOffScreen(qtPlatform)};
  if (IsSet(display) || IsSet(waylandDisplay)) return DisplayChoice{false, false};
  return DisplayChoice{true, true};
}

}  // namespace isp
