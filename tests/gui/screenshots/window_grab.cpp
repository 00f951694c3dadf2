// SPDX-License-Identifier: GPL-2.0-or-later
// Saves what an X window shows as a PNG file, as the X server draws it:
// window-grab WINDOW-ID FILE.png (the window id as xdotool prints it).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window-grab WINDOW-ID FILE.png\n");
    return 2;
  }
  // Only the X server of DISPLAY holds the window.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  char* end = nullptr;
  const unsigned long window = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || window == 0) {
    std::fprintf(stderr, "window-grab: %s is not a window id\n", argv[1]);
    return 2;
  }
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window));
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "window-grab: could not save window %s to %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("wrote %s (%dx%d)\n", argv[2], picture.width(), picture.height());
  return 0;
}
