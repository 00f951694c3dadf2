// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/window_placement.h"

namespace isp {
namespace {

constexpr int kRaise = 200;

}  // namespace

QPoint MainWindowPlace(QSize screen, QSize window) {
  int top = (screen.height() - window.height()) / 2;
  // A 600-high window on a 1080-high screen centres at 240 and opens at 40.
  top = top >= kRaise ? top - kRaise : 0;
  const int left = (screen.width() - window.width()) / 2;
  return {left < 0 ? 0 : left, top};
}

}  // namespace isp
