// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/ask_with_memory.h"

namespace isp {
namespace {

int NormalisedKind(int kind) {
  return (kind >= kKindInformation && kind <= kKindWarnAll) ? kind : kKindInformation;
}

bool OffersYesToAll(int kind) { return kind == kKindConfirmAll || kind == kKindWarnAll; }

}  // namespace

bool AskWithMemory(Operator& op, std::string_view message, int kind, uint8_t& counter) {
  if (counter != 0) {
    --counter;
    return true;
  }
  const int shownKind = NormalisedKind(kind);
  Answer answer = op.Ask(message.substr(0, kMaxQuestionLength), shownKind);
  // Done before the switch so that an unoffered Yes to All counts as a plain Yes: kind 1 then sets
  // the counter to 3, not 130.
  if (answer == Answer::YesToAll && !OffersYesToAll(shownKind)) answer = Answer::Yes;

  switch (answer) {
    case Answer::Yes:
      counter = (shownKind == kKindConfirm || shownKind == kKindWarn) ? kRememberedYes : 0;
      return true;
    case Answer::YesToAll:
      counter = kRememberedYesToAll;
      return true;
    case Answer::No:
    case Answer::Ok:
    case Answer::Closed:
      break;
  }
  counter = 0;
  return false;
}

}  // namespace isp
