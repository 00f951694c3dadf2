// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operator seam: every question and message the tool puts to a person.
// The window answers with dialogs, tests with a script, automatic runs never ask.

#include <cstddef>
#include <cstdint>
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

// The option boxes of the port dialog; they keep their checks between cycles.
struct PortOptions {
  bool slowMode = false;          // "&Slow mode" (CBslow)
  bool restart = false;           // "&Restart" (CBrst)
  bool useRs485 = false;          // "Us&e RS-485" (CBrs485)
  bool directConnection = false;  // "&Direct connection" (CBdirectRS)
};

// Which option boxes the port dialog shows, and whether it probes the ports.
struct PortDialogOffer {
  bool slowMode = false;
  bool restart = false;
  bool useRs485 = false;
  bool directConnection = false;
  bool scanPorts = true;  // false when "Do &not scan COM ports" is ticked
};

// One line of the expander check list: its text, the bus address it stands
// for, whether it is checked, and whether the operator may change it.
struct ExpanderChoiceLine {
  std::string text;
  uint16_t busAddress = 0;
  bool checked = false;
  bool enabled = true;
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

  // The card address dialog: a drop-down list with one line preselected.
  virtual ListChoice ChooseCardAddress(std::string_view title,
                                       const std::vector<std::string>& items,
                                       std::size_t preselected) = 0;

  // An input box: the confirmed text, or nothing when it was cancelled.
  virtual std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                               std::string_view value) = 0;

  // The port dialog (`TISP_RS`). On entry `options` and `portName` hold the
  // current checks and selection (empty name: the none entry); the dialog scans
  // the ports itself. True when closed with OK; the arguments then hold the
  // operator's choice. On false they are left for the caller to reset.
  virtual bool ChoosePortDialog(const PortDialogOffer& offer, PortOptions& options,
                                std::string& portName) = 0;

  // The expander check list (`TISP_EXP`): the lines as built, preselected.
  // True when closed with OK; the lines then hold the operator's checks.
  // Without a window to show it in, the list counts as cancelled.
  virtual bool ChooseExpanders(std::string_view /*caption*/, std::vector<ExpanderChoiceLine>& /*lines*/) {
    return false;
  }
};

}  // namespace isp
