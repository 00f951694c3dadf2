// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's switches kept as plain data: what a run without a window
// and the tests use. Nothing here draws; every setting can be read back.

#include <string>
#include <string_view>

#include "host/controls.h"

namespace isp {

class PlainControls : public Controls {
 public:
  void ShowPackageCaption(std::string_view caption) override { caption_ = caption; }
  void SetInfoButtonVisible(bool visible) override { infoVisible = visible; }
  void SetCommandState(CommandState state) override { commandState = state; }
  void SetOptionBoxesVisible(bool manual, bool doNotScan) override {
    manualSelectVisible = manual;
    doNotScanVisible = doNotScan;
  }
  bool ManualProgramSelect() const override { return manualProgramSelect; }
  void SetManualProgramSelect(bool checked) override { manualProgramSelect = checked; }
  bool DoNotScanPorts() const override { return doNotScanPorts; }
  void SetPortPanel(std::string_view text) override { portPanel = text; }
  void BringToFront() override { ++broughtToFront; }
  void RequestTermination() override { terminationRequested = true; }
  void SetHidListLines(const std::vector<std::string>& lines) override { hidLines = lines; }
  void ShowHidList(bool shown) override { hidListShown = shown; }
  // Hands out a pick once: with hidChoice at 2, the first call returns 2 and the next returns
  // nothing until the field is set again.
  std::optional<std::size_t> TakeHidChoice() override {
    std::optional<std::size_t> pick = hidChoice;
    hidChoice.reset();
    return pick;
  }

  const std::string& Caption() const { return caption_; }
  bool InfoVisible() const { return infoVisible; }

  std::string caption_;
  bool infoVisible = false;
  CommandState commandState = CommandState::Locked;
  bool manualSelectVisible = false;
  bool doNotScanVisible = false;
  bool manualProgramSelect = false;
  // No method here sets this; it changes only by writing the field.
  bool doNotScanPorts = false;
  std::string portPanel;
  int broughtToFront = 0;
  // Stays true once raised, so an object used for another run needs it reset by hand.
  bool terminationRequested = false;
  std::vector<std::string> hidLines;
  bool hidListShown = false;
  std::optional<std::size_t> hidChoice;  // the operator's next pick
};

}  // namespace isp
