// SPDX-License-Identifier: GPL-2.0-or-later
// The window tests run on Qt's offscreen platform inside one application
// object, with the dialog guard watching every test.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/dialog_guard.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new isp::test::DialogGuard);
  return RUN_ALL_TESTS();
}
