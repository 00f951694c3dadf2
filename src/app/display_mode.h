// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whether the tool has a screen to show its window on. Without one it draws
// the window off screen, nobody can answer a dialog, and every status line
// goes to standard output instead.

namespace isp {

struct DisplayChoice {
  bool useOffscreen = false;  // choose Qt's offscreen platform before the application starts
  bool headless = false;      // no operator can see or use the window
};

// From the environment: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (each may
// be null). A platform the user named is kept.
DisplayChoice ChooseDisplay(const char* display, const char* waylandDisplay,
                            const char* qtPlatform);

}  // namespace isp
