// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the main window opens: centred across, and 200 pixels above the
// centre where the screen has room for it, else at the top edge.

#include <QPoint>
#include <QSize>

namespace isp {

QPoint MainWindowPlace(QSize screen, QSize window);

}  // namespace isp
