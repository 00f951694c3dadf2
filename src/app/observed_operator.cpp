// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/observed_operator.h"

#include "common/text_format.h"

namespace isp {
namespace {

// Choices are told by the question's title; a list choice by the line taken.
constexpr int kChoiceKind = -1;
constexpr std::string_view kCancelled = "Cancel";

// With two items, index 1 gives the second item's text, while index 2 or no index gives "OK", so
// the list is never read past its end.
std::string ChoiceAnswer(const ListChoice& choice, const std::vector<std::string>& items) {
  if (!choice.ok) return std::string(kCancelled);
  if (!choice.index || *choice.index >= items.size()) return "OK";
  return items[*choice.index];
}

// The expanders left checked, by their bus addresses.
std::string CheckedAddresses(const std::vector<ExpanderChoiceLine>& lines) {
  std::string answer;
  for (const ExpanderChoiceLine& line : lines) {
    if (!line.checked) continue;
    if (!answer.empty()) answer += ' ';
    answer += "0x" + HexText(line.busAddress, 4);
  }
  return answer.empty() ? "none" : answer;
}

}  // namespace

std::string_view AnswerWord(Answer answer) {
  switch (answer) {
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::YesToAll: return "Yes to All";
    case Answer::Ok: return "OK";
    case Answer::Closed: return "Closed";
  }
  // A value outside the cases above reads as a closed question.
  return "Closed";
}

std::string_view MessageIconWord(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return "information";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Error: return "error";
  }
  return "information";
}

Answer ObservedOperator::Ask(std::string_view message, int kind) {
  const Answer answer = inner_.Ask(message, kind);
  // The observer hears of the question only once it has been answered, so a waiting question shows
  // no event.
  observer_.Question(message, kind, AnswerWord(answer));
  return answer;
}

void ObservedOperator::ShowMessage(std::string_view message, MessageIcon icon) {
  // Told before the inner call, so the event does not wait for however long showing the message
  // takes.
  observer_.Message(message, MessageIconWord(icon));
  inner_.ShowMessage(message, icon);
}

ListChoice ObservedOperator::ChooseFromList(std::string_view title, std::string_view info,
                                            const std::vector<std::string>& items) {
  const ListChoice choice = inner_.ChooseFromList(title, info, items);
  // The answer text is a temporary that lives until this call ends; an observer that keeps it must
  // copy it.
  observer_.Question(title, kChoiceKind, ChoiceAnswer(choice, items));
  return choice;
}

ListChoice ObservedOperator::ChooseCardAddress(std::string_view title,
                                               const std::vector<std::string>& items,
                                               std::size_t preselected) {
  const ListChoice choice = inner_.ChooseCardAddress(title, items, preselected);
  observer_.Question(title, kChoiceKind, ChoiceAnswer(choice, items));
  return choice;
}

std::optional<std::string> ObservedOperator::InputText(std::string_view caption,
                                                       std::string_view prompt,
                                                       std::string_view value) {
  // A text that is present but empty still counts as given, since the optional is tested and not
  // its content.
  std::optional<std::string> text = inner_.InputText(caption, prompt, value);
  // What was typed may be a serial number or an address: the answer says only
  // whether it was given.
  observer_.Question(caption, kChoiceKind, text ? "OK" : kCancelled);
  return text;
}

bool ObservedOperator::ChoosePortDialog(const PortDialogOffer& offer, PortOptions& options,
                                        std::string& portName) {
  const bool ok = inner_.ChoosePortDialog(offer, options, portName);
  // The name is read after the dialog has had its chance to set it; accepting with an empty name
  // is told as "none".
  observer_.Question("Port", kChoiceKind, ok ? (portName.empty() ? "none" : portName) : kCancelled);
  return ok;
}

bool ObservedOperator::ChooseExpanders(std::string_view caption, std::vector<ExpanderChoiceLine>& lines) {
  const bool ok = inner_.ChooseExpanders(caption, lines);
  observer_.Question(caption, kChoiceKind, ok ? CheckedAddresses(lines) : std::string(kCancelled));
  return ok;
}

}  // namespace isp
