// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/question_box.h"

#include <QAbstractButton>

#include "ui/ui_text.h"

namespace isp {
namespace {

struct QuestionKind {
  QMessageBox::Icon icon;
  const char* caption;
  QMessageBox::StandardButtons buttons;
};

// Indexed directly by the question's kind, so the order of the rows matters: kind 3 is the Confirm
// row with Yes, No and YesToAll.
const QuestionKind kQuestionKinds[] = {
    {QMessageBox::Information, "Information", QMessageBox::Ok},
    {QMessageBox::Question, "Confirm", QMessageBox::Yes | QMessageBox::No},
    {QMessageBox::Warning, "Warning", QMessageBox::Yes | QMessageBox::No},
    {QMessageBox::Question, "Confirm", QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll},
    {QMessageBox::Warning, "Warning", QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll},
};

struct MessageKind {
  MessageIcon icon;
  QMessageBox::Icon boxIcon;
  const char* caption;
};

// Searched by icon, so these rows may stand in any order.
const MessageKind kMessageKinds[] = {
    {MessageIcon::Information, QMessageBox::Information, "Information"},
    {MessageIcon::Warning, QMessageBox::Warning, "Warning"},
    {MessageIcon::Error, QMessageBox::Critical, "Error"},
};

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, std::string_view message,
                                     QMessageBox::Icon icon, const char* caption,
                                     QMessageBox::StandardButtons buttons) {
  auto box = std::make_unique<QMessageBox>(icon, QString::fromLatin1(caption), ToQtLines(message),
                                           buttons, parent);
  // By default Qt guesses the format, and a message that looks like HTML would be shown as rich
  // text.
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, std::string_view message, int kind) {
  // Checked before indexing: -1 or 5 falls back to row 0, an Information box with only OK.
  const bool known = kind >= 0 && kind < static_cast<int>(std::size(kQuestionKinds));
  const QuestionKind& row = kQuestionKinds[known ? kind : 0];
  auto box = MakeBox(parent, message, row.icon, row.caption, row.buttons);
  // Enter answers Yes wherever there is such a button; the row with OK alone is left to Qt.
  if (row.buttons.testFlag(QMessageBox::Yes)) box->setDefaultButton(QMessageBox::Yes);
  return box;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, std::string_view message,
                                            MessageIcon icon) {
  for (const MessageKind& row : kMessageKinds) {
    if (row.icon == icon) return MakeBox(parent, message, row.boxIcon, row.caption, QMessageBox::Ok);
  }
  // An icon without a row still gets its message shown, only without a picture.
  return MakeBox(parent, message, QMessageBox::NoIcon, "Message", QMessageBox::Ok);
}

Answer AnswerOf(const QMessageBox& box) {
  const QAbstractButton* pressed = box.clickedButton();
  // Null before any button was pressed. Esc on a Yes/No box does not end here: Qt treats No as its
  // escape button, so the answer is No.
  if (pressed == nullptr) return Answer::Closed;
  // standardButton takes a non-const pointer, hence the cast; the button is only looked up.
  switch (box.standardButton(const_cast<QAbstractButton*>(pressed))) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::YesToAll: return Answer::YesToAll;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Closed;
  }
}

}  // namespace isp
