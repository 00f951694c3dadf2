// SPDX-License-Identifier: GPL-2.0-or-later
// The window's bus run, wired as the program wires it, against three
// simulated expanders in virtual time: the real check list opens with every
// expander found, the operator's OK starts the update, and the summary boxes
// follow.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sstream>
#include <string>
#include <vector>

#include "app/window_app.h"
#include "sim/bus_line.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "support/bus_rig.h"
#include "support/cycle_rig.h"
#include "support/package_files.h"
#include "ui/expander_dialog.h"

namespace isp::test {
namespace {

constexpr uint16_t kFirstBusType = 193;
constexpr uint16_t kLastBusType = 207;
constexpr int kOperatorLooksEveryMs = 5;

std::vector<uint8_t> BusPackage(uint16_t type) {
  return MakePackageData(kExpanderFamily, Kind3(type, "1.05", "2018-09-01"), type);
}

// The operator at the window: takes the check list as it is preselected,
// says Yes to every question and OK to every message, and notes what it saw.
class WindowOperator {
 public:
  WindowOperator() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(kOperatorLooksEveryMs);
  }

  std::vector<std::string> checkList;  // the lines of the check list when it opened
  int checkListShown = 0;
  std::vector<std::string> boxes;  // the texts of the message boxes

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* list = qobject_cast<TISP_EXP*>(modal)) {
      ++checkListShown;
      checkList.clear();
      for (int i = 0; i < list->CLBexp->count(); ++i) checkList.push_back(list->CLBexp->item(i)->text().toStdString());
      list->Bok->click();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back(box->text().toStdString());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      (yes != nullptr ? yes : box->buttons().front())->click();
    }
  }

  QTimer timer_;
};

TEST(WindowBus, TheCheckListOpensWithEveryExpanderAndTheUpdateFollows) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> containers;
  for (uint16_t type = kFirstBusType; type <= kLastBusType; ++type) containers.push_back(Seal(BusPackage(type)));
  WriteExecutable(dir.File("isp"), containers);

  sim::SimClock clock;
  sim::ExpanderBus bus(sim::BusOptions{{Expander(0x005, 195, "1.01", 11, "2018-01-01"),
                                        sim::ExpanderAt(0x010, 196, kExpanderFamily, BusPackage(196), 196),
                                        Expander(0x3FF, 197, "1.09", 13, "2019-01-01")},
                                       1000, 1});
  sim::SimSerialDevice port(clock, bus);
  sim::SimHost host(clock, sim::SimHostOptions{0, 7});
  const SharedValues values = BuiltInSharedValues();
  std::ostringstream out;
  std::ostringstream err;
  const std::vector<std::string> args = {"1"};  // a port, no mode word: the operator is there
  WindowApp app(WindowAppSetup{values, PackageSources{dir.File("isp"), args, dir.File("no-marker")}, host, port,
                               port, false, out, err});

  WindowOperator op;
  app.StartUp(ParseCommandLine(args));

  EXPECT_EQ(op.checkListShown, 1);
  ASSERT_EQ(op.checkList.size(), 3u);
  EXPECT_EQ(op.checkList[0].substr(0, 6), "0x0005");
  EXPECT_EQ(op.checkList[1].substr(0, 6), "0x0010");
  EXPECT_EQ(op.checkList[2].substr(0, 6), "0x03FF");
  EXPECT_TRUE(FlashHolds(bus.At(0x005)->Device(), BusPackage(195), kExpanderFamily));
  EXPECT_FALSE(FlashHolds(bus.At(0x3FF)->Device(), BusPackage(197), kExpanderFamily));
  EXPECT_EQ(ExitResultClass(app.ExitCode()), kExitUpdated);
  std::string summary;
  for (const std::string& text : op.boxes) summary += text;
  EXPECT_NE(summary.find("0x0005: Expander 195 (STM32F100) - updated"), std::string::npos) << summary;
  EXPECT_NE(summary.find("0x0010: Expander 196 (STM32F100) - the same"), std::string::npos) << summary;
}

}  // namespace
}  // namespace isp::test
