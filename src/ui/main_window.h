// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window: the status panel, the current package's caption, the four
// command pictures, the two option boxes, the USB device list and the status
// bar. It runs the operator's commands on the tool, refuses to close while a
// cycle can be stopped, and keeps a device in ISP mode alive every 500 ms.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include "host/controls.h"
#include "ui/expander_dialog.h"
#include "ui/hid_device_list.h"
#include "ui/info_window.h"
#include "ui/tek_image.h"
#include "ui/tek_status.h"

namespace isp {

struct Tool;

inline constexpr int kKeepAliveIntervalMs = 500;
inline constexpr int kStatusPanelPoints = 10;

class TispFORM : public QMainWindow {
  Q_OBJECT

 public:
  explicit TispFORM(QWidget* parent = nullptr);

  // The commands and the keep-alive act on this tool from now on.
  void AttachTool(Tool* tool);

  // What the switches of the core do to the widgets.
  void ShowPackageCaption(const QString& caption);
  // The window of a tool that carries no package says so, and where one comes from.
  void ShowNoPackages();
  void ApplyCommandState(CommandState state);
  void SetInputEnabled(bool enabled);
  bool InputEnabled() const { return inputEnabled_; }
  void SetOptionBoxesVisible(bool manualProgramSelect, bool doNotScan);
  void SetPortPanel(const QString& text);
  void BringToFront();

  // The operator commands, as their pictures and keys run them.
  void OpenCommand();
  void ProgramCommand();
  void StopCommand();
  void InfoCommand();
  void KeepAliveTimerTick();

  // Closing is refused while a cycle can be stopped or the window takes no input.
  bool CloseRefused() const;

  TEKStatus* Info1 = nullptr;
  QLabel* Lver = nullptr;
  TEKImage* Iopen = nullptr;
  TEKImage* Iprogram = nullptr;
  TEKImage* Istop = nullptr;
  TEKImage* Iinfo = nullptr;
  QCheckBox* CBman = nullptr;
  QCheckBox* CBdonotscan = nullptr;
  QListWidget* LBhiddevs = nullptr;
  HidDeviceList* hidList = nullptr;  // LBhiddevs as the USB link sees it
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QTimer* ispTimer = nullptr;
  TISP_INFO* ISP_INFO = nullptr;
  TISP_EXP* ISP_EXP = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls(QWidget* client);
  void ShowCaptionLines();

  Tool* tool_ = nullptr;
  bool inputEnabled_ = true;
  QString caption_;
};

}  // namespace isp
