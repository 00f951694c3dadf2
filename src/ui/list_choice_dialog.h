// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The list choice ("Choose program", "Choose device"): an explanation above a
// sorted drop-down list, OK and Cancel. Nothing is selected when it opens, and
// OK waits until a line is.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"

namespace isp {

class TISP_CH : public QDialog {
  Q_OBJECT

 public:
  explicit TISP_CH(QWidget* parent = nullptr);

  // Fills the dialog; the list shows the items sorted, each carrying its index.
  void Fill(std::string_view title, std::string_view info, const std::vector<std::string>& items);
  // The index of the selected item, if any.
  ListChoice Result(bool accepted) const;
  // Fill, show modally, Result.
  ListChoice Choose(std::string_view title, std::string_view info,
                    const std::vector<std::string>& items);

  QLabel* STinfo = nullptr;
  QComboBox* CBhardware = nullptr;
  QPushButton* Bok = nullptr;
  QPushButton* Bcancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Selected item's value of a drop-down whose items carry their index.
ListChoice ComboChoice(const QComboBox& combo, bool accepted);

}  // namespace isp
