// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An Operator for tests: it answers from a script of expected dialogs, in
// order, and fails the test on any dialog it was not told to expect and on any
// expected dialog that never came. It records every dialog shown.

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/operator.h"

namespace isp::test {

enum class DialogKind { Question, Message, List, Input, Port, Expanders };

// One dialog as the operator saw it.
struct ShownDialog {
  DialogKind what = DialogKind::Message;
  std::string text;    // the question or message; the title of a list
  std::string info;    // the information text of a list
  int kind = 0;        // the question kind
  MessageIcon icon = MessageIcon::Information;
  std::vector<std::string> items;  // the lines of a list
  std::size_t preselected = 0;     // the preselected line of the card address list
  std::string value;               // the value an input box opened with
  PortDialogOffer offer;           // the option boxes the port dialog showed
  std::vector<ExpanderChoiceLine> expanders;  // the expander check list as shown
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

  // The next dialog is an input box whose caption or prompt contains `text`;
  // it is confirmed with `reply`, or cancelled when `reply` is empty.
  void ExpectInput(std::string_view text, std::optional<std::string> reply) {
    Expected e{DialogKind::Input, std::string(text), std::nullopt, std::nullopt, Answer::Ok, {}};
    e.reply = std::move(reply);
    script_.push_back(std::move(e));
  }

  // The next dialog is the port dialog; it is closed with OK on `port` (with
  // `options` when given), or cancelled when `port` is empty.
  void ExpectPortDialog(std::optional<std::string> port,
                        std::optional<PortOptions> options = std::nullopt) {
    Expected e{DialogKind::Port, "Choose port", std::nullopt, std::nullopt, Answer::Ok, {}};
    e.reply = std::move(port);
    e.portOptions = options;
    script_.push_back(std::move(e));
  }

  // The next dialog is the expander check list; `answer` may change the
  // checks and says whether it is closed with OK (false: cancelled).
  using ExpanderAnswer = std::function<bool(std::vector<ExpanderChoiceLine>& lines)>;
  void ExpectExpanders(ExpanderAnswer answer) {
    Expected e{DialogKind::Expanders, "Choose expanders", std::nullopt, std::nullopt, Answer::Ok, {}};
    e.expanderAnswer = std::move(answer);
    script_.push_back(std::move(e));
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
    log_.push_back(Shown(DialogKind::Question, message, {}, kind));
    const Expected* next = Take(DialogKind::Question, message, {}, kind, std::nullopt);
    return next ? next->answer : Answer::No;
  }

  void ShowMessage(std::string_view message, MessageIcon icon) override {
    log_.push_back(Shown(DialogKind::Message, message, {}, 0, icon));
    Take(DialogKind::Message, message, {}, std::nullopt, icon);
  }

  ListChoice ChooseFromList(std::string_view title, std::string_view info,
                            const std::vector<std::string>& items) override {
    log_.push_back(Shown(DialogKind::List, title, info, 0, {}, items));
    const Expected* next = Take(DialogKind::List, title, info, std::nullopt, std::nullopt);
    return next ? next->choice : ListChoice{};
  }

  ListChoice ChooseCardAddress(std::string_view title, const std::vector<std::string>& items,
                               std::size_t preselected) override {
    ShownDialog shown = Shown(DialogKind::List, title, {}, 0, {}, items);
    shown.preselected = preselected;
    log_.push_back(std::move(shown));
    const Expected* next = Take(DialogKind::List, title, {}, std::nullopt, std::nullopt);
    return next ? next->choice : ListChoice{};
  }

  std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                       std::string_view value) override {
    ShownDialog shown = Shown(DialogKind::Input, caption, prompt);
    shown.value = value;
    log_.push_back(std::move(shown));
    const Expected* next = Take(DialogKind::Input, caption, prompt, std::nullopt, std::nullopt);
    return next ? next->reply : std::nullopt;
  }

  bool ChooseExpanders(std::string_view caption, std::vector<ExpanderChoiceLine>& lines) override {
    ShownDialog shown = Shown(DialogKind::Expanders, caption, {});
    shown.expanders = lines;
    log_.push_back(std::move(shown));
    const Expected* next = Take(DialogKind::Expanders, caption, {}, std::nullopt, std::nullopt);
    if (next == nullptr || !next->expanderAnswer) return false;
    return next->expanderAnswer(lines);
  }

  bool ChoosePortDialog(const PortDialogOffer& offer, PortOptions& options,
                        std::string& portName) override {
    ShownDialog shown = Shown(DialogKind::Port, "Choose port", {});
    shown.offer = offer;
    log_.push_back(std::move(shown));
    const Expected* next = Take(DialogKind::Port, "Choose port", {}, std::nullopt, std::nullopt);
    if (next == nullptr || !next->reply) return false;
    portName = *next->reply;
    if (next->portOptions) options = *next->portOptions;
    return true;
  }

 private:
  struct Expected {
    DialogKind what;
    std::string text;
    std::optional<int> kind;
    std::optional<MessageIcon> icon;
    Answer answer;
    ListChoice choice;
    std::optional<std::string> reply = std::nullopt;
    std::optional<PortOptions> portOptions = std::nullopt;
    ExpanderAnswer expanderAnswer = nullptr;
  };

  static ShownDialog Shown(DialogKind what, std::string_view text, std::string_view info,
                           int kind = 0, MessageIcon icon = MessageIcon::Information,
                           std::vector<std::string> items = {}) {
    ShownDialog shown;
    shown.what = what;
    shown.text = text;
    shown.info = info;
    shown.kind = kind;
    shown.icon = icon;
    shown.items = std::move(items);
    return shown;
  }

  static const char* Describe(DialogKind what) {
    switch (what) {
      case DialogKind::Question: return "question";
      case DialogKind::Message: return "message";
      case DialogKind::List: return "list";
      case DialogKind::Input: return "input box";
      case DialogKind::Port: return "port dialog";
      case DialogKind::Expanders: return "expander check list";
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
