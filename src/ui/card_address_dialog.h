// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The card address choice: one drop-down list with a line preselected, OK and
// Cancel.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"

namespace isp {

class TISP_ADR : public QDialog {
  Q_OBJECT

 public:
  explicit TISP_ADR(QWidget* parent = nullptr);

  // Fills the list; a preselected line beyond the list selects nothing.
  void Fill(std::string_view title, const std::vector<std::string>& items, std::size_t preselected);
  ListChoice Choose(std::string_view title, const std::vector<std::string>& items,
                    std::size_t preselected);

  QComboBox* CBadr = nullptr;
  QPushButton* Bok = nullptr;
  QPushButton* Bcancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace isp
