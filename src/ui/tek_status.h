// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status panel widget: draws the Qt-free StatusGrid on an off-screen image
// in a fixed-pitch font, each cell in its attribute's colour and weight, and
// shades the unfinished part of a running step's line. Lines are drawn when
// somebody looks: the panel repaints at most at the screen's pace, and a
// hidden panel (no screen) draws nothing until its image is asked for.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "common/status_grid.h"
#include "host/status_sink.h"

namespace isp {

class TEKStatus : public QWidget, public StatusSink {
  Q_OBJECT

 public:
  explicit TEKStatus(QWidget* parent = nullptr);

  // Colours from the palette's button face and text, the panel font at 12
  // points, then an empty panel.
  void EKinit();
  // A new font size takes effect at the next Clear.
  void SetFontPointSize(int points);
  // Whether anybody can see the panel when it is shown: a run without a
  // screen shows its window to nobody, and the panel then paints nothing.
  void SetLookedAt(bool lookedAt) { lookedAt_ = lookedAt; }

  void Clear() override;                                                  // EKclear
  void Add(std::string_view text) override;                               // EKadd
  void Status(std::string_view text, int minWidth, uint8_t attributes) override;  // EKstatus
  void Progress(uint32_t done, uint32_t total, uint32_t step) override;   // EKprogress
  void Title(std::string_view text) override;

  StatusGrid& Grid() { return grid_; }
  const StatusGrid& Grid() const { return grid_; }
  // The panel's image with every change drawn.
  const QImage& Canvas() const;
  const QFont& PanelFont() const { return font_; }
  Rgb FaceColour() const { return face_; }
  Rgb TextColour() const { return text_; }

  QSize sizeHint() const override { return {kDefaultPanelWidth, kDefaultPanelHeight}; }

 Q_SIGNALS:
  // The text for the task bar: the window caption and the running step.
  void ApplicationTitleChanged(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // What a line still needs drawn: the last change wins, as each drawing
  // covers the whole (padded) line.
  enum class LineDraw : uint8_t { None, Plain, Progress };

  void DrawCell(QPainter& painter, int row, int column, char character, Rgb colour, bool bold) const;
  void DrawLine(int row) const;
  void DrawProgressLine(int row) const;
  void Render() const;
  void Mark(int row, LineDraw draw);
  void Changed();

  StatusGrid grid_;
  mutable QImage canvas_;
  mutable std::vector<LineDraw> pending_;
  bool lookedAt_ = true;
  QTimer repaint_;
  QString title_;
  QFont font_;
  Rgb face_{240, 240, 240};
  Rgb text_{0, 0, 0};
  int ascent_ = 0;
};

}  // namespace isp
