// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/list_choice_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kChoiceListWidth = 464;
constexpr int kChoiceRowsShown = 12;
constexpr int kInfoFontPixels = 13;

}  // namespace

ListChoice ComboChoice(const QComboBox& combo, bool accepted) {
  ListChoice choice;
  choice.ok = accepted;
  // Accepting with nothing selected gives ok without an index being set, so callers have to check
  // both.
  if (accepted && combo.currentIndex() >= 0) {
    choice.index = static_cast<std::size_t>(combo.currentData().toULongLong());
  }
  return choice;
}

TISP_CH::TISP_CH(QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  STinfo = new QLabel(this);
  STinfo->setWordWrap(true);
  STinfo->setFixedWidth(kChoiceListWidth);
  STinfo->setMinimumHeight(49);
  QFont infoFont = STinfo->font();
  infoFont.setPixelSize(kInfoFontPixels);
  STinfo->setFont(infoFont);
  CBhardware = new QComboBox(this);
  CBhardware->setEditable(false);
  CBhardware->setMaxVisibleItems(kChoiceRowsShown);
  CBhardware->setFixedWidth(kChoiceListWidth);
  CBhardware->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Bok = new QPushButton(QStringLiteral("&Ok"), this);
  Bcancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Bok->setDefault(true);
  Bcancel->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Bok);
  buttons->addWidget(Bcancel);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 16, 12, 12);
  column->addWidget(STinfo);
  column->addSpacing(16);
  column->addWidget(CBhardware);
  column->addSpacing(16);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
  // OK with nothing chosen would only bring the list back.
  connect(CBhardware, &QComboBox::currentIndexChanged, this, [this](int index) { Bok->setEnabled(index >= 0); });
}

void TISP_CH::Fill(std::string_view title, std::string_view info,
                   const std::vector<std::string>& items) {
  setWindowTitle(ToQt(title));
  STinfo->setText(ToQt(info));
  Bok->setText(QStringLiteral("&Ok"));
  Bcancel->setText(QStringLiteral("&Cancel"));
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
    return ToQt(items[a]).compare(ToQt(items[b]), Qt::CaseInsensitive) < 0;
  });
  CBhardware->clear();
  for (std::size_t index : order) {
    CBhardware->addItem(ToQt(items[index]), QVariant::fromValue<qulonglong>(index));
  }
  CBhardware->setCurrentIndex(-1);
  Bok->setEnabled(false);
}

ListChoice TISP_CH::Result(bool accepted) const { return ComboChoice(*CBhardware, accepted); }

ListChoice TISP_CH::Choose(std::string_view title, std::string_view info,
                           const std::vector<std::string>& items) {
  Fill(title, info, items);
  const bool accepted = exec() == QDialog::Accepted;
  return Result(accepted);
}

void TISP_CH::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Puts the focus on the list each time the dialog is shown, so the arrow keys work there at
  // once.
  CBhardware->setFocus();
}

}  // namespace isp
