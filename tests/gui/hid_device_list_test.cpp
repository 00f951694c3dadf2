// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's USB device list: grown upwards to show the devices, and
// the operator's pick by double click or Enter handed to the cycle once.

#include <gtest/gtest.h>

#include <QTest>

#include "ui/main_window.h"
#include "ui/qt_controls.h"

namespace isp {
namespace {

TEST(HidDeviceList, GrowsUpwardsAndHandsOverThePickOnce) {
  TispFORM form;
  form.show();
  QtControls controls(form);
  const QRect design = form.LBhiddevs->geometry();
  controls.SetHidListLines({"V/I/N/S = 35af 008d a 1", "V/I/N/S = 35af 008d a 2", "V/I/N/S = 35af 008d a 3",
                            "V/I/N/S = 35af 008d a 4", "V/I/N/S = 35af 008d a 5"});
  controls.ShowHidList(true);
  EXPECT_TRUE(form.LBhiddevs->isVisibleTo(&form));
  EXPECT_TRUE(form.LBhiddevs->isEnabled());
  EXPECT_EQ(form.LBhiddevs->geometry().bottom(), design.bottom()) << "grows upwards only";
  EXPECT_EQ(form.LBhiddevs->height(), HidDeviceList::kBaseHeight + 3 * HidDeviceList::kItemHeight);
  EXPECT_EQ(form.LBhiddevs->selectedItems().size(), 0);
  EXPECT_FALSE(controls.TakeHidChoice()) << "nothing picked yet";

  // Enter without a selection picks nothing.
  QTest::keyClick(form.LBhiddevs, Qt::Key_Return);
  EXPECT_FALSE(controls.TakeHidChoice());

  form.LBhiddevs->setCurrentRow(3);
  QTest::keyClick(form.LBhiddevs, Qt::Key_Return);
  EXPECT_EQ(controls.TakeHidChoice(), std::optional<std::size_t>(3));
  EXPECT_FALSE(controls.TakeHidChoice()) << "taken once";

  form.LBhiddevs->setCurrentRow(1);
  QListWidgetItem* item = form.LBhiddevs->item(1);
  const QPoint at = form.LBhiddevs->visualItemRect(item).center();
  // A double click is a press on the item, then the second click.
  QTest::mousePress(form.LBhiddevs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(form.LBhiddevs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(form.LBhiddevs->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(controls.TakeHidChoice(), std::optional<std::size_t>(1));

  controls.ShowHidList(false);
  EXPECT_FALSE(form.LBhiddevs->isVisibleTo(&form));
  EXPECT_FALSE(form.LBhiddevs->isEnabled());
}

TEST(HidDeviceList, NeverGrowsAboveTheRoomAboveIt) {
  TispFORM form;
  QtControls controls(form);
  const QRect design = form.LBhiddevs->geometry();
  controls.SetHidListLines(std::vector<std::string>(60, "V/I = 35af 008d"));
  controls.ShowHidList(true);
  EXPECT_GE(form.LBhiddevs->geometry().top(), HidDeviceList::kRoomAbove);
  EXPECT_EQ(form.LBhiddevs->geometry().bottom(), design.bottom());
}

}  // namespace
}  // namespace isp
