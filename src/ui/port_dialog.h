// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The port dialog: the port list with its none entry, the link options, and
// Scan, OK and Cancel. Each time it opens (and on Scan) it rebuilds the list
// and, unless told not to, opens every port once to offer only the free ones.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include <string>

#include "host/host.h"
#include "host/operator.h"
#include "host/serial_device.h"
#include "ui/port_list_view.h"

namespace isp {

class TISP_RS : public QDialog {
  Q_OBJECT

 public:
  // `prober` opens the ports for the scan; `host` keeps the events flowing.
  TISP_RS(SerialDevice& prober, Host& host, QWidget* parent = nullptr);

  // Shows the dialog modally, opening on `portName` (empty: the none entry).
  // True when closed with OK; `options` and `portName` then hold the
  // operator's choice, otherwise they are unchanged.
  bool Choose(const PortDialogOffer& offer, PortOptions& options, std::string& portName);

  // The pieces of Choose, for callers that drive the dialog themselves.
  void Prepare(const PortDialogOffer& offer, const PortOptions& options, const std::string& portName);
  void Rescan();  // the show handler: rebuild, scan, keep the choice
  bool Scanning() const { return scanning_; }
  PortOptions CheckedOptions() const;

  // Cancel and Esc wait until the scan is over.
  void reject() override;

  PortListView* EKRS = nullptr;
  QCheckBox* CBslow = nullptr;
  QCheckBox* CBrst = nullptr;
  QCheckBox* CBrs485 = nullptr;
  QCheckBox* CBdirectRS = nullptr;
  QPushButton* Bscan = nullptr;
  QPushButton* Bok = nullptr;
  QPushButton* Bcancel = nullptr;

 Q_SIGNALS:
  // After every rebuild and scan of the list, the dialog ready for input.
  void Scanned();

 protected:
  // Scans once the dialog's own event loop runs.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void EKRSClick();
  void SetControlsEnabled(bool enabled);

  SerialDevice& prober_;
  Host& host_;
  bool scanPorts_ = true;
  bool scanning_ = false;
  std::string wanted_;  // the port to check after the next scan, when given

};

}  // namespace isp
