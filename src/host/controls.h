// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's switches that the core reads or sets. The window implements
// them with widgets; headless runs and tests keep them as plain data.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isp {

// Which operator commands are offered (the enabling states of the main window).
enum class CommandState {
  Idle,          // Program and Info enabled, Stop disabled
  CycleRunning,  // only Stop enabled: an interactive cycle can be stopped
  Locked,        // nothing enabled and the whole window takes no input
};

class Controls {
 public:
  virtual ~Controls() = default;

  // The label under the status panel that names the current package (`Lver`).
  virtual void ShowPackageCaption(std::string_view caption) = 0;

  // Visibility of the Info button (`Iinfo`).
  virtual void SetInfoButtonVisible(bool visible) = 0;

  // Images and enabled state of Open/Program/Stop/Info and the window's input.
  virtual void SetCommandState(CommandState state) = 0;

  // Visibility of "&Manual program select" (`CBman`) and "Do &not scan COM ports" (`CBdonotscan`).
  virtual void SetOptionBoxesVisible(bool manualProgramSelect, bool doNotScan) = 0;
  virtual bool ManualProgramSelect() const = 0;
  virtual void SetManualProgramSelect(bool checked) = 0;
  virtual bool DoNotScanPorts() const = 0;

  // Status bar panel 1: " " and the chosen port, or " " when reset.
  virtual void SetPortPanel(std::string_view text) = 0;

  // Raises the window after a cycle (minimise and restore).
  virtual void BringToFront() = 0;

  // Ends the program once control is back in the message loop.
  virtual void RequestTermination() = 0;

  // The list of USB devices (`LBhiddevs`): its lines, and whether it is shown
  // (grown upwards to show them, nothing selected, focused) for the operator's pick.
  virtual void SetHidListLines(const std::vector<std::string>& /*lines*/) {}
  virtual void ShowHidList(bool /*shown*/) {}
  // The line the operator picked (double click or Enter) since the last call.
  virtual std::optional<std::size_t> TakeHidChoice() { return std::nullopt; }
};

}  // namespace isp
