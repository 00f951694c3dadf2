// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's list of USB devices (`LBhiddevs`): its lines, shown grown
// upwards from its place so that the devices fit, and the operator's pick by
// double click or Enter, kept until the cycle's pump takes it.

#include <QListWidget>
#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace isp {

class HidDeviceList : public QObject {
  Q_OBJECT

 public:
  explicit HidDeviceList(QListWidget* list);

  void SetLines(const std::vector<std::string>& lines);
  void Show(bool shown);
  std::optional<std::size_t> TakeChoice();

  static constexpr int kItemHeight = 14;
  static constexpr int kBaseHeight = 32;
  static constexpr int kRoomAbove = 20;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Pick();

  QListWidget* list_;
  QRect design_;  // where the list sits at design time
  std::optional<std::size_t> choice_;
};

}  // namespace isp
