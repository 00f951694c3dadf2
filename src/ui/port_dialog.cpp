// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/port_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace isp {
namespace {

constexpr int kPortListWidth = 112;
constexpr int kPortListHeight = 124;

}  // namespace

TISP_RS::TISP_RS(SerialDevice& prober, Host& host, QWidget* parent)
    : QDialog(parent), prober_(prober), host_(host) {
  setWindowTitle(QStringLiteral("Choose port"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  EKRS = new PortListView(this);
  EKRS->setFixedSize(kPortListWidth, kPortListHeight);
  CBslow = new QCheckBox(QStringLiteral("&Slow mode"), this);
  CBrst = new QCheckBox(QStringLiteral("&Restart"), this);
  CBrs485 = new QCheckBox(QStringLiteral("Us&e RS-485"), this);
  CBdirectRS = new QCheckBox(QStringLiteral("&Direct connection"), this);
  CBdirectRS->hide();
  Bscan = new QPushButton(QStringLiteral("Sc&an"), this);
  Bok = new QPushButton(QStringLiteral("&Ok"), this);
  Bcancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Bok->setDefault(true);
  Bscan->setAutoDefault(false);
  Bcancel->setAutoDefault(false);
  Bscan->setFixedWidth(kPortListWidth);

  auto* options = new QVBoxLayout;
  options->setSpacing(2);
  for (QCheckBox* box : {CBslow, CBrst, CBrs485, CBdirectRS}) options->addWidget(box);
  options->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Bok);
  buttons->addWidget(Bcancel);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(14, 8, 8, 8);
  grid->setHorizontalSpacing(14);
  grid->addWidget(EKRS, 0, 0);
  grid->addLayout(options, 0, 1);
  grid->addWidget(Bscan, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(EKRS, &PortListView::SelectionChanged, this, &TISP_RS::EKRSClick);
  connect(Bscan, &QPushButton::clicked, this, &TISP_RS::Rescan);
  connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);

  // Built once without opening any port: every port is offered.
  SetControlsEnabled(false);
  EKRS->Rebuild(prober_.ListPorts(), true);
  EKRS->CheckAvailability(true, prober_, host_);
  SetControlsEnabled(true);
  EKRSClick();
}

void TISP_RS::Prepare(const PortDialogOffer& offer, const PortOptions& options,
                      const std::string& portName) {
  const struct {
    QCheckBox* box;
    bool offered;
    bool checked;
  } rows[] = {
      {CBslow, offer.slowMode, options.slowMode},
      {CBrst, offer.restart, options.restart},
      {CBrs485, offer.useRs485, options.useRs485},
      {CBdirectRS, offer.directConnection, options.directConnection},
  };
  for (const auto& row : rows) {
    // The value is set even on a box that is not offered. CheckedOptions reads hidden boxes too,
    // so an option the operator never saw comes back as it went in.
    row.box->setChecked(row.checked);
    row.box->setVisible(row.offered);
  }
  scanPorts_ = offer.scanPorts;
  Bscan->setVisible(scanPorts_);
  EKRS->CheckPort(portName);
  wanted_ = portName;  // it may be listed only by the scan
}

PortOptions TISP_RS::CheckedOptions() const {
  // Filled by position, so the boxes must stand in the order of the fields of PortOptions.
  return PortOptions{CBslow->isChecked(), CBrst->isChecked(), CBrs485->isChecked(),
                     CBdirectRS->isChecked()};
}

bool TISP_RS::Choose(const PortDialogOffer& offer, PortOptions& options, std::string& portName) {
  Prepare(offer, options, portName);
  // On cancel, both options and portName keep the caller's values.
  if (exec() != QDialog::Accepted) return false;
  options = CheckedOptions();
  portName = EKRS->SelectedPort();
  return true;
}

void TISP_RS::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  EKRS->hide();
  SetControlsEnabled(false);
  // Runs the scan from the event loop once the show event has been handled. The dialog may be
  // closed before then, hence the check for visibility.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) Rescan();
  });
}

void TISP_RS::closeEvent(QCloseEvent* event) {
  if (scanning_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TISP_RS::reject() {
  // Cancel and Escape both come through here, so neither can end the dialog during a scan.
  if (!scanning_) QDialog::reject();
}

void TISP_RS::Rescan() {
  if (scanning_) return;
  scanning_ = true;
  Bscan->setVisible(scanPorts_);
  EKRS->hide();
  SetControlsEnabled(false);
  // Keep the operator's choice by the port's name: its accelerator may change.
  const std::string remembered = wanted_.empty() ? EKRS->SelectedPort() : wanted_;
  wanted_.clear();
  EKRS->Rebuild(prober_.ListPorts(), true);
  // The flag is the reverse of scanPorts_: without scanning it is true, as in the constructor, and
  // every port is offered unopened.
  EKRS->CheckAvailability(!scanPorts_, prober_, host_);
  EKRS->show();
  SetControlsEnabled(true);
  EKRS->CheckPort(remembered);
  // Qt gives no focus to a disabled widget, so this has to wait until the controls are enabled
  // again.
  if (QRadioButton* checked = EKRS->CheckedEntry(); checked != nullptr && checked->isEnabled()) {
    checked->setFocus();
  }
  EKRSClick();
  // Cleared before the signal, so a slot that asks for another scan is not turned away.
  scanning_ = false;
  Q_EMIT Scanned();
}

void TISP_RS::EKRSClick() { Bok->setEnabled(EKRS->CheckedPortUsable()); }

void TISP_RS::SetControlsEnabled(bool enabled) {
  // Disabling the list also disables the port entries inside it, as Qt passes the state on to
  // child widgets.
  for (QWidget* control : std::initializer_list<QWidget*>{EKRS, CBslow, CBrst, CBrs485, CBdirectRS,
                                                          Bscan, Bok, Bcancel}) {
    control->setEnabled(enabled);
  }
}

}  // namespace isp
