// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Info window: the read-only text of the Info command, in a fixed-pitch
// font, the window fitted to the text each time it is filled.

#include <QDialog>
#include <QPlainTextEdit>

#include "packages/info_text.h"

namespace isp {

class TISP_INFO : public QDialog {
  Q_OBJECT

 public:
  explicit TISP_INFO(QWidget* parent = nullptr);

  // Puts the text in, fits the window to it, no selection, caret at the end.
  void Fill(const InfoText& info);

  QPlainTextEdit* Minfo = nullptr;
};

}  // namespace isp
