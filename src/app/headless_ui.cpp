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
  return "Message";
}

}  // namespace

Answer HeadlessOperator::Ask(std::string_view message, int kind) {
  // Without an operator the answer that changes nothing is the only safe one.
  const bool question = kind >= 1 && kind <= 4;
  err_ << "isp: question without an operator, answered " << (question ? "No" : "OK") << ": "
       << message << '\n';
  return question ? Answer::No : Answer::Ok;
}

void HeadlessOperator::ShowMessage(std::string_view message, MessageIcon icon) {
  std::ostream& stream = icon == MessageIcon::Information ? out_ : err_;
  stream << IconWord(icon) << ": " << message << '\n';
}

ListChoice HeadlessOperator::ChooseFromList(std::string_view title, std::string_view info,
                                            const std::vector<std::string>&) {
  err_ << "isp: \"" << title << "\" needs an operator (" << info << "); cancelled\n";
  return ListChoice{false, std::nullopt};
}

}  // namespace isp
