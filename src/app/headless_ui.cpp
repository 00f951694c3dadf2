// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/headless_ui.h"

#include <ostream>

namespace isp {
namespace {

std::string_view IconWord(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return "Information";
    case MessageIcon::Warning: return "Warning";
    case MessageIcon::Error: return "Error";
  }
  // Reached only by a value outside the three cases above.
  return "Message";
}

}  // namespace

Answer HeadlessOperator::Ask(std::string_view message, int kind) {
  // Without an operator the answer that changes nothing is the only safe one.
  const bool question = kind >= 1 && kind <= 4;
  err_ << "isp: question without an operator, answered " << (question ? "No" : "OK") << ": "
       << message << '\n';
  // Kinds 1 to 4 get No; kind 0 or 5, for example, gets Ok.
  return question ? Answer::No : Answer::Ok;
}

void HeadlessOperator::ShowMessage(std::string_view message, MessageIcon icon) {
  std::ostream& stream = icon == MessageIcon::Information ? out_ : err_;
  stream << IconWord(icon) << ": " << message << '\n';
}

ListChoice HeadlessOperator::ChooseFromList(std::string_view title, std::string_view info,
                                            const std::vector<std::string>&) {
  err_ << "isp: \"" << title << "\" needs an operator (" << info << "); cancelled\n";
  // The index stays empty too, so no line can be taken as chosen.
  return ListChoice{false, std::nullopt};
}

ListChoice HeadlessOperator::ChooseCardAddress(std::string_view title,
                                               const std::vector<std::string>&, std::size_t) {
  err_ << "isp: \"" << title << "\" needs an operator; cancelled\n";
  return ListChoice{false, std::nullopt};
}

std::optional<std::string> HeadlessOperator::InputText(std::string_view caption,
                                                       std::string_view, std::string_view) {
  err_ << "isp: \"" << caption << "\" needs an operator; cancelled\n";
  return std::nullopt;
}

bool HeadlessOperator::ChoosePortDialog(const PortDialogOffer&, PortOptions&, std::string&) {
  err_ << "isp: choosing a port needs an operator; give the port number on the command line\n";
  // The options and the port name stay as the caller passed them.
  return false;
}

}  // namespace isp
