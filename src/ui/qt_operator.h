// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operator's dialogs: standard message boxes for the questions and
// messages, the list and card address choices, the input box and the port
// dialog.

#include <QWidget>

#include "host/operator.h"

namespace isp {

class TISP_ADR;
class TISP_CH;
class TISP_RS;

class QtOperator : public Operator {
 public:
  QtOperator(QWidget* parent, TISP_RS& portDialog, TISP_CH& listDialog, TISP_ADR& addressDialog)
      : parent_(parent), portDialog_(portDialog), listDialog_(listDialog), addressDialog_(addressDialog) {}

  Answer Ask(std::string_view message, int kind) override;
  void ShowMessage(std::string_view message, MessageIcon icon) override;
  ListChoice ChooseFromList(std::string_view title, std::string_view info,
                            const std::vector<std::string>& items) override;
  ListChoice ChooseCardAddress(std::string_view title, const std::vector<std::string>& items,
                               std::size_t preselected) override;
  std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                       std::string_view value) override;
  bool ChoosePortDialog(const PortDialogOffer& offer, PortOptions& options,
                        std::string& portName) override;
  // The window's expander check list (a child of the parent window).
  bool ChooseExpanders(std::string_view caption, std::vector<ExpanderChoiceLine>& lines) override;

 private:
  QWidget* parent_;
  TISP_RS& portDialog_;
  TISP_CH& listDialog_;
  TISP_ADR& addressDialog_;
};

}  // namespace isp
