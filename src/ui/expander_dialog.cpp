// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/expander_dialog.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>

#include "procedures/expander_list.h"

#include "ui/fixed_font.h"
#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kExpanderListWidth = 721;
constexpr int kExpanderListHeight = 68;
constexpr int kExpanderFontPixels = 13;
constexpr int kExpanderItemHeight = 16;
constexpr int kAddressRole = Qt::UserRole;

// A list that takes the focus without making its first line the current one
// (Qt's list would): the check list opens with no line selected.
class UnselectedOnFocusList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    // Taken before the base handler, which would make the first line current. A mouse focus is
    // left alone because the click picks its own line.
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!hadCurrent && event->reason() != Qt::MouseFocusReason) selectionModel()->clearCurrentIndex();
  }
};

}  // namespace

TISP_EXP::TISP_EXP(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  CLBexp = new UnselectedOnFocusList(this);
  CLBexp->setFont(FixedFontPixels(kExpanderFontPixels));
  CLBexp->setMinimumSize(kExpanderListWidth, kExpanderListHeight);
  CLBexp->setUniformItemSizes(true);
  Ball = new QPushButton(QStringLiteral("&All"), this);
  Bnone = new QPushButton(QStringLiteral("&None"), this);
  Bok = new QPushButton(QStringLiteral("&Ok"), this);
  Bcancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Bok->setDefault(true);
  for (QPushButton* button : {Ball, Bnone, Bcancel}) button->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->addWidget(CLBexp, 0, 0, 3, 1);
  grid->addWidget(Ball, 0, 1);
  grid->addWidget(Bnone, 1, 1);
  grid->addWidget(Bok, 0, 2);
  grid->addWidget(Bcancel, 1, 2);
  grid->setRowStretch(2, 1);

  connect(Ball, &QPushButton::clicked, this, [this] { CheckEnabledLines(true); });
  connect(Bnone, &QPushButton::clicked, this, [this] { CheckEnabledLines(false); });
  connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TISP_EXP::Fill(const std::vector<ExpanderLine>& lines) {
  CLBexp->clear();
  for (const ExpanderLine& line : lines) {
    auto* item = new QListWidgetItem(ToQt(line.text), CLBexp);
    item->setSizeHint(QSize(0, kExpanderItemHeight));
    item->setData(kAddressRole, line.busAddress);
    item->setCheckState(line.checked ? Qt::Checked : Qt::Unchecked);
    Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
    if (line.enabled) flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
  }
}

std::vector<uint16_t> TISP_EXP::CheckedAddresses() const {
  std::vector<uint16_t> addresses;
  for (int i = 0; i < CLBexp->count(); ++i) {
    const QListWidgetItem* item = CLBexp->item(i);
    if (item->checkState() == Qt::Checked) {
      addresses.push_back(static_cast<uint16_t>(item->data(kAddressRole).toUInt()));
    }
  }
  return addresses;
}

// Rows pair with lines by position, so lines must be in the order given to Fill; the shorter of
// the two ends the loop.
void TISP_EXP::ReadChecks(std::vector<ExpanderLine>& lines) const {
  for (int i = 0; i < CLBexp->count() && static_cast<std::size_t>(i) < lines.size(); ++i) {
    lines[static_cast<std::size_t>(i)].checked = CLBexp->item(i)->checkState() == Qt::Checked;
  }
}

void TISP_EXP::Place(std::size_t lineCount) {
  QRect work(0, 0, 1024, 768);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) work = screen->availableGeometry();
  const ExpanderDialogGeometry g = ExpanderDialogPlacement(lineCount, work.width(), work.height());
  CLBexp->setFixedHeight(g.listHeight);
  resize(g.width, g.height);
  // The placement is relative to the work area, whose corner need not be 0,0: top 40 plus g.top
  // 100 gives 140.
  move(work.left() + g.left, work.top() + g.top);
  // Clears the current row before focusing, since the list keeps an existing current line on
  // focus.
  CLBexp->setCurrentRow(-1);
  CLBexp->clearSelection();
  CLBexp->setFocus();
}

void TISP_EXP::CheckEnabledLines(bool checked) {
  for (int i = 0; i < CLBexp->count(); ++i) {
    QListWidgetItem* item = CLBexp->item(i);
    // Lines that cannot be ticked by hand keep their state here too, so None may leave checked
    // lines behind.
    if (item->flags().testFlag(Qt::ItemIsEnabled)) {
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  }
}

}  // namespace isp
