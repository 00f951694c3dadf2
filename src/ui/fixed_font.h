// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The fixed-pitch font of the status panel, the version line and the lists:
// "Courier New" where it is installed (or stood in for by a font of the same
// metrics), otherwise the system's own fixed font.

#include <QFont>

namespace isp {

QFont FixedFontPoints(int points, bool bold = false);
QFont FixedFontPixels(int pixels, bool bold = false);

}  // namespace isp
