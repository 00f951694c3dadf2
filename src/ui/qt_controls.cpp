// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt_controls.h"

#include <QCoreApplication>

#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace isp {

void QtControls::ShowPackageCaption(std::string_view caption) {
  form_.ShowPackageCaption(ToQtLines(caption));
}

void QtControls::SetInfoButtonVisible(bool visible) { form_.Iinfo->setVisible(visible); }

void QtControls::SetCommandState(CommandState state) { form_.ApplyCommandState(state); }

void QtControls::SetOptionBoxesVisible(bool manualProgramSelect, bool doNotScan) {
  form_.SetOptionBoxesVisible(manualProgramSelect, doNotScan);
}

bool QtControls::ManualProgramSelect() const { return form_.CBman->isChecked(); }

void QtControls::SetManualProgramSelect(bool checked) { form_.CBman->setChecked(checked); }

bool QtControls::DoNotScanPorts() const { return form_.CBdonotscan->isChecked(); }

void QtControls::SetPortPanel(std::string_view text) { form_.SetPortPanel(ToQt(text)); }

void QtControls::BringToFront() { form_.BringToFront(); }

void QtControls::RequestTermination() {
  // A quit delivered by an event look before the message loop starts has no effect, so the flag
  // keeps the request for whoever is about to enter the loop.
  terminationRequested_ = true;
  // Delivered once control is back in the message loop.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                            Qt::QueuedConnection);
}

void QtControls::SetHidListLines(const std::vector<std::string>& lines) {
  form_.hidList->SetLines(lines);
}

void QtControls::ShowHidList(bool shown) { form_.hidList->Show(shown); }

std::optional<std::size_t> QtControls::TakeHidChoice() { return form_.hidList->TakeChoice(); }

}  // namespace isp
