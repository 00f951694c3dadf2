// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog guard: a dialog nobody answers fails the test within the guard's
// limit and is closed; a dialog answered in time passes untouched.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "gui/dialog_guard.h"
#include "ui/list_choice_dialog.h"

namespace isp::test {
namespace {

constexpr int kShortLimitMs = 300;
// A loaded machine may run the guard's timer late.
constexpr int kLatestCloseMs = 3000;

TEST(DialogGuard, AQuestionLeftOpenFailsTheTestQuicklyAndIsClosed) {
  DialogGuard::LimitScope limit(kShortLimitMs);
  QElapsedTimer elapsed;
  elapsed.start();
  int answer = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        QMessageBox box(QMessageBox::Question, "Left open", "Nobody answers this", QMessageBox::Yes | QMessageBox::No);
        answer = box.exec();
      },
      "QMessageBox \"Left open\" was left open");
  EXPECT_GE(elapsed.elapsed(), kShortLimitMs * 9 / 10);  // Qt may fire a coarse timer 5 % early
  EXPECT_LT(elapsed.elapsed(), kLatestCloseMs);
  EXPECT_NE(answer, QMessageBox::Yes);
}

TEST(DialogGuard, AChoiceDialogWhoseAnswerNeverComesIsNamed) {
  DialogGuard::LimitScope limit(kShortLimitMs);
  TISP_CH dialog;
  ListChoice choice;
  EXPECT_NONFATAL_FAILURE(choice = dialog.Choose("Choose program", "Nobody chooses", {"A", "B"}),
                          "\"Choose program\" was left open");
  EXPECT_FALSE(choice.ok);
}

TEST(DialogGuard, ADialogAnsweredInTimeIsLeftAlone) {
  DialogGuard::LimitScope limit(kShortLimitMs);
  QMessageBox box(QMessageBox::Question, "Answered", "Yes or no", QMessageBox::Yes | QMessageBox::No);
  QTimer::singleShot(kShortLimitMs / 3, [&box] { box.done(QMessageBox::Yes); });
  EXPECT_EQ(box.exec(), QMessageBox::Yes);
}

}  // namespace
}  // namespace isp::test
