// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's switches, as the core sees them, on the window's widgets.

#include "host/controls.h"

namespace isp {

class TispFORM;

class QtControls : public Controls {
 public:
  explicit QtControls(TispFORM& form) : form_(form) {}

  void ShowPackageCaption(std::string_view caption) override;
  void SetInfoButtonVisible(bool visible) override;
  void SetCommandState(CommandState state) override;
  void SetOptionBoxesVisible(bool manualProgramSelect, bool doNotScan) override;
  bool ManualProgramSelect() const override;
  void SetManualProgramSelect(bool checked) override;
  bool DoNotScanPorts() const override;
  void SetPortPanel(std::string_view text) override;
  void BringToFront() override;
  // Leaves the message loop; asked before it runs, the loop is not entered.
  void RequestTermination() override;

  void SetHidListLines(const std::vector<std::string>& lines) override;
  void ShowHidList(bool shown) override;
  std::optional<std::size_t> TakeHidChoice() override;

  bool TerminationRequested() const { return terminationRequested_; }

 private:
  TispFORM& form_;
  bool terminationRequested_ = false;
};

}  // namespace isp
