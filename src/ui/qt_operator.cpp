// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt_operator.h"

#include <memory>

#include <QInputDialog>

#include "ui/card_address_dialog.h"
#include "ui/expander_dialog.h"
#include "ui/list_choice_dialog.h"
#include "ui/port_dialog.h"
#include "ui/question_box.h"
#include "ui/ui_text.h"

namespace isp {

Answer QtOperator::Ask(std::string_view message, int kind) {
  const auto box = MakeQuestionBox(parent_, message, kind);
  // The box must outlive exec, because AnswerOf asks it which button was pressed.
  box->exec();
  return AnswerOf(*box);
}

void QtOperator::ShowMessage(std::string_view message, MessageIcon icon) {
  MakeMessageBox(parent_, message, icon)->exec();
}

ListChoice QtOperator::ChooseFromList(std::string_view title, std::string_view info,
                                      const std::vector<std::string>& items) {
  return listDialog_.Choose(title, info, items);
}

ListChoice QtOperator::ChooseCardAddress(std::string_view title, const std::vector<std::string>& items,
                                         std::size_t preselected) {
  return addressDialog_.Choose(title, items, preselected);
}

std::optional<std::string> QtOperator::InputText(std::string_view caption, std::string_view prompt,
                                                 std::string_view value) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent_, ToQt(caption), ToQt(prompt), QLineEdit::Normal,
                                             ToQt(value), &ok);
  // Cancel gives nullopt, while OK on an empty field gives an empty string, so callers can tell
  // the two apart.
  if (!ok) return std::nullopt;
  return FromQt(text);
}

bool QtOperator::ChoosePortDialog(const PortDialogOffer& offer, PortOptions& options,
                                  std::string& portName) {
  return portDialog_.Choose(offer, options, portName);
}

bool QtOperator::ChooseExpanders(std::string_view caption, std::vector<ExpanderChoiceLine>& lines) {
  TISP_EXP* dialog = parent_ != nullptr ? parent_->findChild<TISP_EXP*>() : nullptr;
  std::unique_ptr<TISP_EXP> own;
  // Without a dialog among the parent's children, one is made for this call; own deletes it on
  // every return path.
  if (dialog == nullptr) {
    own = std::make_unique<TISP_EXP>(parent_);
    dialog = own.get();
  }
  dialog->setWindowTitle(ToQt(caption));
  dialog->Fill(lines);
  dialog->Place(lines.size());
  if (dialog->exec() != QDialog::Accepted) return false;
  // The checks are read back only after OK; Cancel returns before this.
  dialog->ReadChecks(lines);
  return true;
}

}  // namespace isp
