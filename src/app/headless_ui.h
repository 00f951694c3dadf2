// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operator side of a run without a display: messages go to the terminal,
// questions get the safe answer (nobody is there to give another).

#include <iosfwd>
#include <string>

#include "host/plain_controls.h"
#include "host/operator.h"

namespace isp {

class HeadlessOperator : public Operator {
 public:
  HeadlessOperator(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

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

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// Without a window the switches are plain data.
using HeadlessControls = PlainControls;

}  // namespace isp
