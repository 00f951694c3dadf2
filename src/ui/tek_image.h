// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A picture that is clicked like a button: the main window's Open, Program,
// Stop and Info commands. Its picture says whether the command is available.

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

#include <string_view>

namespace isp {

inline constexpr int kCommandPictureSize = 31;

class TEKImage : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TEKImage(QWidget* parent = nullptr);

  // Enables (or disables) the control, then loads the named picture ("IA_prog",
  // "II_stop", ...; names compare without regard to case). False when no such
  // picture exists; the control then shows none.
  bool EKenable(std::string_view name);
  bool EKdisable(std::string_view name);

  // The picture shown now, by its resource name in capitals; empty for none.
  const QString& PictureName() const { return pictureName_; }
  const QPixmap& Picture() const { return picture_; }

  QSize sizeHint() const override { return {kCommandPictureSize, kCommandPictureSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool Load(std::string_view name);

  QPixmap picture_;
  QString pictureName_;
};

}  // namespace isp
