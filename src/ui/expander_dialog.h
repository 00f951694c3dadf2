#pragma once
// The expander check list: one line per expander found on the bus, each with
// its bus address; lines that must not be chosen are disabled. All and None
// change only the lines that can be chosen.

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <string>
#include <vector>

namespace isp {

struct ExpanderLine {
  std::string text;
  uint16_t busAddress = 0;
  bool checked = false;
  bool enabled = true;
};

class TISP_EXP : public QDialog {
  Q_OBJECT

 public:
  explicit TISP_EXP(QWidget* parent = nullptr);

  void Fill(const std::vector<ExpanderLine>& lines);
  // The bus addresses of the checked lines, in list order.
  std::vector<uint16_t> CheckedAddresses() const;

  QListWidget* CLBexp = nullptr;
  QPushButton* Ball = nullptr;
  QPushButton* Bnone = nullptr;
  QPushButton* Bok = nullptr;
  QPushButton* Bcancel = nullptr;

 private:
  void CheckEnabledLines(bool checked);
};

}  // namespace isp
