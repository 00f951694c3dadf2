// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The column of COM ports the operator picks from: a none entry and one radio
// entry per port in the system's list, sorted and with keyboard accelerators.
// A scan opens each port once and offers only those that opened.

#include <QRadioButton>
#include <QScrollArea>

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/serial_device.h"

namespace isp {

class PortListView : public QScrollArea {
  Q_OBJECT

 public:
  explicit PortListView(QWidget* parent = nullptr);

  // Rebuilds the entries from the ports the system lists now; the none entry
  // ends up checked and the selected port empty.
  void Rebuild(const std::vector<std::string>& systemPorts, bool accelerators);

  // Enables every port entry (noProbe), or only those that open at 115200
  // baud, no parity; the events are handled between the ports.
  void CheckAvailability(bool noProbe, SerialDevice& serial, Host& host);

  // Checks the entry of the port (the none entry for an empty name, or when the
  // port is not listed). True when the named port was found.
  bool CheckPort(const std::string& name);

  std::size_t PortCount() const { return names_.size(); }
  // Entry 0 is the none entry; 1..PortCount() the ports in order.
  QRadioButton* Entry(std::size_t index) const { return entries_.at(index); }
  const std::string& PortName(std::size_t index) const { return names_.at(index - 1); }
  // The checked port's name; empty when the none entry is checked.
  const std::string& SelectedPort() const { return selected_; }
  // A port entry (not the none entry) is checked and enabled.
  bool CheckedPortUsable() const;
  QRadioButton* CheckedEntry() const;

 Q_SIGNALS:
  // After every change of the checked entry.
  void SelectionChanged();

 private:
  void EntryToggled(std::size_t index, bool checked);

  QWidget* column_ = nullptr;
  std::vector<QRadioButton*> entries_;
  std::vector<std::string> names_;
  std::string selected_;
};

}  // namespace isp
