#pragma once
// The operator seam: every question and message the tool puts to a person.
// The window answers with dialogs, tests with a script, automatic runs never ask.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isp {

// Buttons the operator can press; Closed is the window's close box or Esc.
enum class Answer { Yes, No, YesToAll, Ok, Closed };

enum class MessageIcon { Information, Warning, Error };

// Result of a list dialog: ok is false when it was cancelled or closed;
// index is empty when OK was pressed with nothing selected.
struct ListChoice {
  bool ok = false;
  std::optional<std::size_t> index;
};

class Operator {
 public:
  virtual ~Operator() = default;

  // A question of kind 0..4 (information OK; confirmation Yes/No; warning Yes/No;
  // confirmation Yes/No/Yes to All; warning Yes/No/Yes to All). Other kinds act as 0.
  virtual Answer Ask(std::string_view message, int kind) = 0;

  // A message box with a single OK button.
  virtual void ShowMessage(std::string_view message, MessageIcon icon) = 0;

  // A modal list dialog ("Choose device", "Choose program"): title, information
  // text above the list, the items; nothing is selected when it opens.
  virtual ListChoice ChooseFromList(std::string_view title, std::string_view info,
                                    const std::vector<std::string>& items) = 0;
};

}  // namespace isp
