// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operator seam with an observer beside it: each question is told with
// the answer it got, each message as it is shown. The questions are put to
// the wrapped operator unchanged.

#include "app/run_events.h"
#include "host/operator.h"

namespace isp {

std::string_view AnswerWord(Answer answer);
std::string_view MessageIconWord(MessageIcon icon);

class ObservedOperator : public Operator {
 public:
  ObservedOperator(Operator& inner, RunObserver& observer) : inner_(inner), observer_(observer) {}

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
  bool ChooseExpanders(std::string_view caption, std::vector<ExpanderChoiceLine>& lines) override;

 private:
  Operator& inner_;
  RunObserver& observer_;
};

}  // namespace isp
