// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The standard question of each kind as a message box: its icon, caption and
// buttons, and the answer a pressed button gives.

#include <QMessageBox>

#include <memory>
#include <string_view>

#include "host/operator.h"

namespace isp {

// The message box of a question of `kind` 0..4 (any other kind as 0), not shown yet.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, std::string_view message, int kind);
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, std::string_view message, MessageIcon icon);

// The answer of a closed box; Closed when no button was pressed.
Answer AnswerOf(const QMessageBox& box);

}  // namespace isp
