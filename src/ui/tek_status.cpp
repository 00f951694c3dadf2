// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/tek_status.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "ui/fixed_font.h"
#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kInitialPoints = 12;
// The panel repaints at most this often: about a screen's refresh.
constexpr int kRepaintIntervalMs = 16;

QColor ToColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

Rgb FromColor(const QColor& color) {
  return {static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
          static_cast<uint8_t>(color.blue())};
}

}  // namespace

TEKStatus::TEKStatus(QWidget* parent) : QWidget(parent) {
  // Qt then does not clear the background, so paintEvent has to cover the whole exposed area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  repaint_.setSingleShot(true);
  repaint_.setInterval(kRepaintIntervalMs);
  connect(&repaint_, &QTimer::timeout, this, [this] { update(); });
  resize(kDefaultPanelWidth, kDefaultPanelHeight);
  EKinit();
}

// Colours and font come before Clear, which fills with the one and measures the other. A later
// call also puts the font back to 12 points and empties the panel.
void TEKStatus::EKinit() {
  face_ = FromColor(palette().color(QPalette::Button));
  text_ = FromColor(palette().color(QPalette::ButtonText));
  font_ = FixedFontPoints(kInitialPoints);
  Clear();
}

// Cell size and baseline stay as they were until the next Clear measures the font.
void TEKStatus::SetFontPointSize(int points) { font_.setPointSize(points); }

void TEKStatus::Clear() {
  const QFontMetrics metrics(font_);
  ascent_ = metrics.ascent();
  grid_.SetGeometry(PanelGeometry{width(), height(), metrics.horizontalAdvance(QLatin1Char(' ')),
                                  metrics.height()});
  grid_.Clear();
  // At least one pixel each way, since a painter cannot work on an empty image.
  canvas_ = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  canvas_.fill(ToColor(face_));
  pending_.assign(static_cast<std::size_t>(std::max(grid_.Rows(), 0)), LineDraw::None);
  Changed();
}

void TEKStatus::Add(std::string_view text) {
  grid_.Add(text);
  // Which rows the new text touched is not asked of the grid, so all are redrawn.
  for (int row = 1; row <= grid_.Rows(); ++row) Mark(row, LineDraw::Plain);
  Changed();
}

void TEKStatus::Status(std::string_view text, int minWidth, uint8_t attributes) {
  grid_.Status(text, minWidth, attributes);
  if (grid_.CurrentLine() == 0) return;
  Mark(grid_.CurrentLine(), LineDraw::Plain);
  Changed();
}

void TEKStatus::Progress(uint32_t done, uint32_t total, uint32_t step) {
  // A changed percentage is the sign that the grid accepted the step; otherwise the redraw is
  // saved.
  const int before = grid_.CurrentProgress().lastPercent;
  grid_.Progress(done, total, step);
  if (grid_.CurrentProgress().lastPercent == before) return;  // no line, or throttled
  Mark(grid_.CurrentLine(), LineDraw::Progress);
  Changed();
}

void TEKStatus::Title(std::string_view text) {
  // No row is marked: the title is not drawn on the canvas, and Changed reports it.
  grid_.Title(text);
  Changed();
}

void TEKStatus::DrawCell(QPainter& painter, int row, int column, char character, Rgb colour,
                         bool bold) const {
  // Opaque: the cell's face colour first, so each cell replaces what was there.
  const PanelGeometry& g = grid_.Geometry();
  // Rows and columns count from 1. With cells of 8 by 16, row 2, column 3 starts at x 16, y 16.
  const QRect cell((column - 1) * g.cellWidth, (row - 1) * g.lineHeight, g.cellWidth, g.lineHeight);
  painter.fillRect(cell, ToColor(face_));
  QFont font = font_;
  font.setBold(bold);
  painter.setFont(font);
  painter.setPen(ToColor(colour));
  // drawText takes the baseline, hence the ascent. Bold text uses the regular font's ascent too,
  // which keeps a mixed line level.
  painter.drawText(QPoint(cell.left(), cell.top() + ascent_), QString(QChar::fromLatin1(character)));
}

void TEKStatus::DrawLine(int row) const {
  if (row < 1 || row > grid_.Rows() || grid_.Geometry().cellWidth <= 0) return;
  const std::string text = grid_.Lines()[static_cast<std::size_t>(row - 1)];
  QPainter painter(&canvas_);
  for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
    const uint8_t attribute = grid_.CellAttribute(row, column);
    DrawCell(painter, row, column, text[static_cast<std::size_t>(column - 1)],
             AttributeColour(attribute, face_, text_), AttributeBold(attribute));
  }
}

void TEKStatus::DrawProgressLine(int row) const {
  const LineProgress& progress = grid_.CurrentProgress();
  if (row < 1 || row > grid_.Rows()) return;
  const std::string text = grid_.Lines()[static_cast<std::size_t>(row - 1)];

  // The whole line plain, in the text colour: the colours come back with the result.
  QPainter painter(&canvas_);
  // Redrawing the line first removes the old shade from the part finished since; ANDing alone
  // could never brighten a pixel.
  for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
    DrawCell(painter, row, column, text[static_cast<std::size_t>(column - 1)], text_, false);
  }

  // The unfinished part: each pixel ANDed with the shade colour.
  if (progress.right > progress.left && progress.bottom >= progress.top) {
    // Set only after the text is drawn, or the cells would be ANDed as well. The right edge is
    // exclusive and the bottom inclusive: left 40, right 100, top 16, bottom 31 shades 60 by 16
    // pixels.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.fillRect(QRect(progress.left, progress.top, progress.right - progress.left,
                           progress.bottom - progress.top + 1),
                     ToColor(PanelShadeColour(face_, text_)));
  }
}

void TEKStatus::Mark(int row, LineDraw draw) {
  // Rows outside the panel are ignored. A later mark replaces an earlier one, so many changes to a
  // row between two paints cost one drawing of its latest text.
  if (row >= 1 && row <= static_cast<int>(pending_.size())) pending_[static_cast<std::size_t>(row - 1)] = draw;
}

void TEKStatus::Render() const {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (pending_[i] == LineDraw::Plain) DrawLine(row);
    if (pending_[i] == LineDraw::Progress) DrawProgressLine(row);
    // Cleared once drawn, so a repaint without changes only copies the canvas.
    pending_[i] = LineDraw::None;
  }
}

const QImage& TEKStatus::Canvas() const {
  Render();
  return canvas_;
}

void TEKStatus::Changed() {
  // Changes within one screen refresh show together; nothing is painted
  // while the panel is not on a screen or nobody looks at that screen.
  if (lookedAt_ && isVisible() && !repaint_.isActive()) repaint_.start();
  const QString title = ToQt(grid_.ApplicationTitle());
  if (title == title_) return;
  // Stored before the signal, so a slot that calls back into the panel does not report the same
  // title again.
  title_ = title;
  Q_EMIT ApplicationTitleChanged(title);
}

void TEKStatus::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Changes made while hidden started no timer, but their marks remain in pending_ and this paint
  // draws them.
  if (lookedAt_) update();
}

void TEKStatus::paintEvent(QPaintEvent* event) {
  Render();
  QPainter painter(this);
  // Covers what lies beyond the canvas when the widget has grown since the last Clear.
  painter.fillRect(event->rect(), ToColor(face_));
  painter.drawImage(QPoint(0, 0), canvas_);
}

}  // namespace isp
