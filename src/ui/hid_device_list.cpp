// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/hid_device_list.h"

#include <QKeyEvent>

#include <algorithm>

namespace isp {

HidDeviceList::HidDeviceList(QListWidget* list) : QObject(list), list_(list), design_(list->geometry()) {
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Pick(); });
  list_->installEventFilter(this);
}

bool HidDeviceList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Pick();
      // Consumes the key even when no row is selected, so Enter does not go on to the list or the
      // window.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void HidDeviceList::Pick() {
  const int row = list_->currentRow();
  if (row >= 0 && list_->currentItem() != nullptr && list_->currentItem()->isSelected()) {
    choice_ = static_cast<std::size_t>(row);
  }
}

void HidDeviceList::SetLines(const std::vector<std::string>& lines) {
  list_->clear();
  for (const std::string& line : lines) list_->addItem(QString::fromStdString(line));
}

void HidDeviceList::Show(bool shown) {
  if (!shown) {
    list_->hide();
    list_->setEnabled(false);
    return;
  }
  // Grown upwards from its design place, never past the room above it.
  const int entries = list_->count();
  // The base height serves two entries and each further one adds 14 pixels. With 5 entries and a
  // design top of 257, extra is 42: the top moves to 215 and the height becomes 74, so the bottom
  // edge stays put.
  const int extra = std::clamp(kItemHeight * (entries - 2), 0, std::max(0, design_.top() - kRoomAbove));
  list_->setGeometry(design_.left(), design_.top() - extra, design_.width(), kBaseHeight + extra);
  list_->clearSelection();
  list_->setCurrentRow(-1);
  choice_.reset();
  list_->show();
  list_->setEnabled(true);
  list_->raise();
  list_->setFocus();
}

std::optional<std::size_t> HidDeviceList::TakeChoice() {
  std::optional<std::size_t> pick = choice_;
  choice_.reset();
  return pick;
}

}  // namespace isp
