// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/info_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/fixed_font.h"
#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kInfoWindowFontPixels = 15;

}  // namespace

TISP_INFO::TISP_INFO(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Info"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Minfo = new QPlainTextEdit(this);
  Minfo->setReadOnly(true);
  Minfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Minfo->setFont(FixedFontPixels(kInfoWindowFontPixels));
  Minfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Minfo->setMinimumSize(1, 1);  // the window follows the text, however short
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Minfo);
}

void TISP_INFO::Fill(const InfoText& info) {
  Minfo->setPlainText(ToQtLines(info.text));
  QTextCursor caret = Minfo->textCursor();
  caret.movePosition(QTextCursor::End);
  Minfo->setTextCursor(caret);

  // The memo as wide as the longest line and as high as the lines, measured in
  // its own font, with room for its frame, margins and caret.
  const QFontMetrics metrics(Minfo->font());
  const int chrome = 2 * Minfo->frameWidth() +
                     2 * static_cast<int>(Minfo->document()->documentMargin());
  int width = std::max(1, info.longestLine) * metrics.horizontalAdvance(QLatin1Char('0')) + chrome +
              Minfo->cursorWidth() + 2;
  int height = std::max(1, info.lineCount) * metrics.lineSpacing() + chrome + 2;
  bool fits = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // A text larger than the screen scrolls instead.
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    fits = width <= room.width() && height <= room.height();
    width = std::min(width, room.width());
    height = std::min(height, room.height());
  }
  const Qt::ScrollBarPolicy bars = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  Minfo->setHorizontalScrollBarPolicy(bars);
  Minfo->setVerticalScrollBarPolicy(bars);
  resize(width, height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace isp
