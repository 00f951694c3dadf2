// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/card_address_dialog.h"

#include <QVBoxLayout>

#include "ui/list_choice_dialog.h"
#include "ui/ui_text.h"

namespace isp {
namespace {

constexpr int kAddressListWidth = 144;
constexpr int kAddressRowsShown = 17;

}  // namespace

TISP_ADR::TISP_ADR(QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  CBadr = new QComboBox(this);
  CBadr->setMaxVisibleItems(kAddressRowsShown);
  CBadr->setMinimumWidth(kAddressListWidth);
  Bok = new QPushButton(QStringLiteral("&Ok"), this);
  Bcancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Bok->setDefault(true);
  Bcancel->setAutoDefault(false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(56, 32, 56, 16);
  column->addWidget(CBadr);
  column->addSpacing(24);
  column->addWidget(Bok, 0, Qt::AlignHCenter);
  column->addWidget(Bcancel, 0, Qt::AlignHCenter);
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(Bok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Bcancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TISP_ADR::Fill(std::string_view title, const std::vector<std::string>& items,
                    std::size_t preselected) {
  setWindowTitle(ToQt(title));
  CBadr->clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    CBadr->addItem(ToQt(items[i]), QVariant::fromValue<qulonglong>(i));
  }
  // Qt selects the first line when filling an empty box, so -1 is needed to show no selection.
  CBadr->setCurrentIndex(preselected < items.size() ? static_cast<int>(preselected) : -1);
}

ListChoice TISP_ADR::Choose(std::string_view title, const std::vector<std::string>& items,
                            std::size_t preselected) {
  Fill(title, items, preselected);
  const bool accepted = exec() == QDialog::Accepted;
  return ComboChoice(*CBadr, accepted);
}

void TISP_ADR::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Puts the arrow keys on the list at each showing.
  CBadr->setFocus();
}

}  // namespace isp
