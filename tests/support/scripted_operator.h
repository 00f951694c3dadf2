#pragma once
// An Operator for tests: it answers from a script of expected dialogs, in
// order, and fails the test on any dialog it was not told to expect and on any
// expected dialog that never came. It records every dialog shown.

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/operator.h"

namespace isp::test {

enum class DialogKind { Question, Message, List };

// One dialog as the operator saw it.
struct ShownDialog {
  DialogKind what = DialogKind::Message;
  std::string text;    // the question or message; the title of a list
  std::string info;    // the information text of a list
  int kind = 0;        // the question kind
  MessageIcon icon = MessageIcon::Information;
  std::vector<std::string> items;  // the lines of a list
};

class ScriptedOperator : public Operator {
 public:
  ScriptedOperator() = default;
  ScriptedOperator(const ScriptedOperator&) = delete;
  ScriptedOperator& operator=(const ScriptedOperator&) = delete;
  ~ScriptedOperator() override { VerifyAllConsumed(); }

  // The next dialog is a question whose message contains `text` (and, when
  // given, is of `kind`); it is answered with `answer`.
  void Expect(std::string_view text, Answer answer, std::optional<int> kind = std::nullopt) {
    script_.push_back({DialogKind::Question, std::string(text), kind, std::nullopt, answer, {}});
  }

  // The next dialog is a list whose title or information text contains `text`.
  void Expect(std::string_view text, ListChoice choice) {
    script_.push_back(
        {DialogKind::List, std::string(text), std::nullopt, std::nullopt, Answer::Ok, choice});
  }

  // The next dialog is a message box whose text contains `text` (and, when
  // given, shows `icon`).
  void ExpectMessage(std::string_view text, std::optional<MessageIcon> icon = std::nullopt) {
    script_.push_back(
        {DialogKind::Message, std::string(text), std::nullopt, icon, Answer::Ok, {}});
  }

  // Fails the test, once, naming every expected dialog that has not come; then
  // forgets them.
  void VerifyAllConsumed() {
    if (script_.empty()) return;
    std::string missing;
    for (const Expected& left : script_) {
      missing += std::string("\n  expected ") + Describe(left.what) + " never came: \"" +
                 left.text + "\"";
    }
    const std::size_t count = script_.size();
    script_.clear();
    ADD_FAILURE() << count << " expected dialog(s) missing:" << missing;
  }

  std::size_t Pending() const { return script_.size(); }
  const std::vector<ShownDialog>& Log() const { return log_; }

  // Whether any dialog shown so far contains `text` in its text or information.
  bool Saw(std::string_view text) const {
    for (const ShownDialog& dialog : log_) {
      if (dialog.text.find(text) != std::string::npos ||
          dialog.info.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  Answer Ask(std::string_view message, int kind) override {
    log_.push_back({DialogKind::Question, std::string(message), {}, kind, {}, {}});
    const Expected* next = Take(DialogKind::Question, message, {}, kind, std::nullopt);
    return next ? next->answer : Answer::No;
  }

  void ShowMessage(std::string_view message, MessageIcon icon) override {
    log_.push_back({DialogKind::Message, std::string(message), {}, 0, icon, {}});
    Take(DialogKind::Message, message, {}, std::nullopt, icon);
  }

  ListChoice ChooseFromList(std::string_view title, std::string_view info,
                            const std::vector<std::string>& items) override {
    log_.push_back({DialogKind::List, std::string(title), std::string(info), 0, {}, items});
    const Expected* next = Take(DialogKind::List, title, info, std::nullopt, std::nullopt);
    return next ? next->choice : ListChoice{};
  }

 private:
  struct Expected {
    DialogKind what;
    std::string text;
    std::optional<int> kind;
    std::optional<MessageIcon> icon;
    Answer answer;
    ListChoice choice;
  };

  static const char* Describe(DialogKind what) {
    switch (what) {
      case DialogKind::Question: return "question";
      case DialogKind::Message: return "message";
      case DialogKind::List: return "list";
    }
    return "dialog";
  }

  static bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
  }

  // Matches the dialog against the head of the script. A dialog that does not
  // match fails the test and leaves the script as it was, so one stray dialog
  // shows as one failure; the caller then answers No or cancel.
  const Expected* Take(DialogKind what, std::string_view text, std::string_view info,
                       std::optional<int> kind, std::optional<MessageIcon> icon) {
    if (script_.empty()) {
      ADD_FAILURE() << "unexpected " << Describe(what) << ": \"" << text << "\"";
      return nullptr;
    }
    const Expected& head = script_.front();
    const bool matches = head.what == what &&
                         (Contains(text, head.text) || Contains(info, head.text)) &&
                         (!head.kind || head.kind == kind) && (!head.icon || head.icon == icon);
    if (!matches) {
      ADD_FAILURE() << "unexpected " << Describe(what) << ": \"" << text << "\""
                    << (kind ? " of kind " + std::to_string(*kind) : std::string())
                    << "; the script expects " << Describe(head.what) << " \"" << head.text
                    << "\"" << (head.kind ? " of kind " + std::to_string(*head.kind) : "");
      return nullptr;
    }
    taken_ = head;
    script_.pop_front();
    return &taken_;
  }

  std::deque<Expected> script_;
  Expected taken_{};
  std::vector<ShownDialog> log_;
};

}  // namespace isp::test
