// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/port_list_view.h"

#include <QFrame>
#include <algorithm>

#include "link/port_list.h"
#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kLeft = 8;
constexpr int kTop = 8;
constexpr int kPortItemHeight = 17;
constexpr int kMinEntryWidth = 64;
constexpr uint32_t kProbeBaud = 115200;
constexpr uint32_t kPumpSleepMs = 8;

// Handles the events three times with a short pause, then once more, so the
// window stays alive between two slow port opens.
void Pump(Host& host) {
  // The sleeps add up to 24 ms. With a host that skips a look for events within 1 ms of the last
  // one, the 8 ms pause makes the following look a real one.
  for (int round = 0; round < 3; ++round) {
    host.ProcessEvents();
    host.Sleep(kPumpSleepMs);
  }
  host.ProcessEvents();
}

}  // namespace

PortListView::PortListView(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::StyledPanel);
  Rebuild({}, true);
}

void PortListView::Rebuild(const std::vector<std::string>& systemPorts, bool accelerators) {
  names_ = SortedPortNames(systemPorts);
  const std::vector<std::string> captions = PortCaptions(names_, accelerators);
  selected_.clear();

  // A fresh column: the old entries go with their parent.
  auto* column = new QWidget;
  entries_.clear();
  int entryWidth = kMinEntryWidth;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto* entry = new QRadioButton(ToQt(captions[i]), column);
    entryWidth = std::max(entryWidth, entry->sizeHint().width());
    entries_.push_back(entry);
    connect(entry, &QRadioButton::toggled, this,
            [this, i](bool checked) { EntryToggled(i, checked); });
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i]->setGeometry(kLeft, (kPortItemHeight + 1) * static_cast<int>(i) + kTop, entryWidth,
                             kPortItemHeight);
  }
  entries_.front()->setChecked(true);
  column->resize(kLeft + entryWidth + kLeft,
                 (kPortItemHeight + 1) * static_cast<int>(entries_.size()) + kTop + kLeft);
  setWidget(column);  // deletes the previous column
  column_ = column;
}

void PortListView::CheckAvailability(bool noProbe, SerialDevice& serial, Host& host) {
  entries_.front()->setEnabled(true);
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    // The stable name and the adapter tell the operator which plug this is.
    const std::string description = serial.DescribePort(names_[i - 1]);
    entries_[i]->setToolTip(ToQt(description));
    if (noProbe) {
      entries_[i]->setEnabled(true);
      continue;
    }
    // The port is opened only to see whether that works. The pumps run event handlers, so the list
    // must not be rebuilt before the loop ends.
    const bool opened = serial.Open(names_[i - 1], SerialSettings{kProbeBaud, Parity::None});
    entries_[i]->setEnabled(opened);
    if (!opened) {
      const std::string problem = serial.OpenProblem();
      const std::string why = "Cannot be opened: " + (problem.empty() ? std::string("no reason given") : problem);
      entries_[i]->setToolTip(ToQt(description.empty() ? why : description + "\n" + why));
    }
    Pump(host);
    serial.Close();
    Pump(host);
  }
  if (!noProbe) {
    serial.Close();
    Pump(host);
  }
}

bool PortListView::CheckPort(const std::string& name) {
  const auto at = std::find(names_.begin(), names_.end(), name);
  const bool found = !name.empty() && at != names_.end();
  // The second name in names_ gives index 2; a missing or empty name gives 0, the none entry.
  const std::size_t index = found ? static_cast<std::size_t>(at - names_.begin()) + 1 : 0;
  entries_[index]->setChecked(true);
  return found;
}

QRadioButton* PortListView::CheckedEntry() const {
  for (QRadioButton* entry : entries_) {
    if (entry->isChecked()) return entry;
  }
  return nullptr;
}

bool PortListView::CheckedPortUsable() const {
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    // Code can check a greyed entry, so both states are tested. isEnabledTo stops at the column,
    // so a dialog disabled as a whole does not count.
    if (entries_[i]->isChecked() && entries_[i]->isEnabledTo(column_)) return true;
  }
  return false;
}

void PortListView::EntryToggled(std::size_t index, bool checked) {
  // A change of choice toggles two buttons; only the newly checked one reports.
  if (!checked) return;
  selected_ = index == 0 ? std::string() : names_[index - 1];
  Q_EMIT SelectionChanged();
}

}  // namespace isp
