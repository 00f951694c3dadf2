// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/tek_image.h"

#include <QPainter>

#include "ui/ui_text.h"

// The pictures live in a static library: register them before the first use.
static void RegisterCommandPictures() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)registered;
}

namespace isp {

TEKImage::TEKImage(QWidget* parent) : QAbstractButton(parent) {
  RegisterCommandPictures();
  setFixedSize(kCommandPictureSize, kCommandPictureSize);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

bool TEKImage::EKenable(std::string_view name) {
  setEnabled(true);
  return Load(name);
}

bool TEKImage::EKdisable(std::string_view name) {
  setEnabled(false);
  return Load(name);
}

bool TEKImage::Load(std::string_view name) {
  const QString upper = ToQt(name).toUpper();
  QPixmap loaded;
  if (!upper.isEmpty() && loaded.load(QStringLiteral(":/icons/%1.png").arg(upper))) {
    picture_ = loaded;
    pictureName_ = upper;
  } else {
    picture_ = QPixmap();
    pictureName_.clear();
  }
  update();
  return !picture_.isNull();
}

void TEKImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  // A pressed button sinks by one pixel, as a button does.
  const int shift = isDown() ? 1 : 0;
  painter.drawPixmap(QPoint(shift, shift), picture_);
}

}  // namespace isp
