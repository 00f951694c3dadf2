// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The expander check list: one line per expander found on the bus, each with
// its bus address; lines that must not be chosen are disabled. All and None
// change only the lines that can be chosen.

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <string>
#include <vector>

#include "host/operator.h"

namespace isp {

using ExpanderLine = ExpanderChoiceLine;

class TISP_EXP : public QDialog {
  Q_OBJECT

 public:
  explicit TISP_EXP(QWidget* parent = nullptr);

  void Fill(const std::vector<ExpanderLine>& lines);
  // The bus addresses of the checked lines, in list order.
  std::vector<uint16_t> CheckedAddresses() const;
  // Copies each line's check back into `lines` (filled from them, same order).
  void ReadChecks(std::vector<ExpanderLine>& lines) const;
  // Sizes the dialog for `lineCount` lines and places it on the screen's
  // work area, with no line selected and the focus on the list.
  void Place(std::size_t lineCount);

  QListWidget* CLBexp = nullptr;
  QPushButton* Ball = nullptr;
  QPushButton* Bnone = nullptr;
  QPushButton* Bok = nullptr;
  QPushButton* Bcancel = nullptr;

 private:
  void CheckEnabledLines(bool checked);
};

}  // namespace isp
