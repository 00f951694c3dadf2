// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/fixed_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace isp {
namespace {

QFont FixedFamily() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // QFontInfo describes the font really matched, so a proportional substitute is noticed here and
  // passed over.
  if (QFontInfo(font).fixedPitch()) return font;
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

QFont FixedFontPoints(int points, bool bold) {
  QFont font = FixedFamily();
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QFont FixedFontPixels(int pixels, bool bold) {
  QFont font = FixedFamily();
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace isp
