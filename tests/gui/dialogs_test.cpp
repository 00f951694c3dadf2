// SPDX-License-Identifier: GPL-2.0-or-later
// The choice dialogs, the Info window, the standard questions and the command
// pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "cycle/command_enabling.h"
#include "gui/window_rig.h"
#include "ui/card_address_dialog.h"
#include "ui/expander_dialog.h"
#include "ui/info_window.h"
#include "ui/list_choice_dialog.h"
#include "ui/port_dialog.h"
#include "ui/qt_operator.h"
#include "ui/tek_image.h"

namespace isp::test {
namespace {

// Runs `act` once the next modal window is up.
void WhenModal(std::function<void(QWidget*)> act) {
  // The zero timer fires only once an event loop runs, which is the dialog's own modal loop. The
  // call must therefore come before the one that opens the dialog and blocks. The action is moved
  // into the timer's lambda because it outlives this function.
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    // A failed ASSERT leaves only this lambda, so the action is skipped and nobody answers the
    // dialog.
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

// Keeps the order of the lines on show, so a comparison checks the sorting as well as the texts.
std::vector<std::string> ComboTexts(const QComboBox& combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo.count(); ++i) texts.push_back(combo.itemText(i).toStdString());
  return texts;
}

// --- List choice -------------------------------------------------------------------

TEST(ListChoiceDialog, SortedListAnswersWithTheCallersIndex) {
  TISP_CH dialog;
  const std::vector<std::string> items = {"Panel 53", "keypad 81", "Module 27", "Keypad 21"};
  WhenModal([&](QWidget*) {
    // The sort ignores case: \"keypad 81\" falls between \"Keypad 21\" and \"Module 27\", where a
    // plain byte order would put it last.
    EXPECT_EQ(ComboTexts(*dialog.CBhardware),
              (std::vector<std::string>{"Keypad 21", "keypad 81", "Module 27", "Panel 53"}));
    // Nothing is preselected, so the operator has to make a choice.
    EXPECT_EQ(dialog.CBhardware->currentIndex(), -1);
    EXPECT_EQ(dialog.CBhardware->maxVisibleItems(), 12);
    EXPECT_EQ(dialog.windowTitle(), "Choose program");
    dialog.CBhardware->setCurrentIndex(2);
    dialog.Bok->click();
  });
  const ListChoice choice =
      dialog.Choose("Choose program", "File contains several programs. Please choose program to use.", items);
  EXPECT_TRUE(choice.ok);
  ASSERT_TRUE(choice.index.has_value());
  EXPECT_EQ(*choice.index, 2u);  // "Module 27"
}

// OK with nothing chosen would only bring the list back: it waits for a line.
TEST(ListChoiceDialog, OkStaysOffUntilALineIsChosenAndEscapeCancels) {
  TISP_CH dialog;
  bool stayedOpen = false;
  WhenModal([&](QWidget* modal) {
    EXPECT_FALSE(dialog.Bok->isEnabled());
    dialog.Bok->click();
    QTest::keyClick(modal, Qt::Key_Return);
    stayedOpen = dialog.isVisible();
    dialog.CBhardware->setCurrentIndex(1);
    EXPECT_TRUE(dialog.Bok->isEnabled());
    dialog.Bok->click();
  });
  ListChoice choice = dialog.Choose("Choose program", "File contains several programs.", {"A", "B"});
  EXPECT_TRUE(stayedOpen) << "OK and Enter with nothing chosen close nothing";
  EXPECT_TRUE(choice.ok);
  EXPECT_EQ(choice.index, 1u);
  // Filled again, nothing is chosen and OK is off again.
  WhenModal([&](QWidget*) {
    EXPECT_FALSE(dialog.Bok->isEnabled());
    dialog.Bcancel->click();
  });
  choice = dialog.Choose("Choose device", "Unknown program in file.", {"A", "B"});
  EXPECT_FALSE(choice.ok);

  WhenModal([&](QWidget* modal) {
    dialog.CBhardware->setCurrentIndex(0);
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  choice = dialog.Choose("Choose device", "Unknown program in file.", {"A", "B"});
  EXPECT_FALSE(choice.ok);
  EXPECT_FALSE(choice.index.has_value());
}

TEST(CardAddressDialog, PreselectedLineAndOutOfRange) {
  TISP_ADR dialog;
  const std::vector<std::string> items = {"auto", "1", "2", "3"};
  WhenModal([&](QWidget*) {
    EXPECT_EQ(dialog.CBadr->currentText(), "2");
    EXPECT_EQ(dialog.CBadr->maxVisibleItems(), 17);
    dialog.Bok->click();
  });
  // The last argument is an index into the list, not an address. They agree here because \"auto\"
  // takes index 0, so index 2 is the line \"2\".
  ListChoice choice = dialog.Choose("Choose card address", items, 2);
  ASSERT_TRUE(choice.ok && choice.index);
  EXPECT_EQ(*choice.index, 2u);

  WhenModal([&](QWidget*) { dialog.Bok->click(); });
  // Index 9 lies past the last line, 3, so no line is selected and OK comes back without an index.
  choice = dialog.Choose("Choose card address", items, 9);
  EXPECT_TRUE(choice.ok);
  EXPECT_FALSE(choice.index.has_value());
}

// --- Expanders ---------------------------------------------------------------------

TEST(ExpanderDialog, AllAndNoneSpareDisabledLines) {
  TISP_EXP dialog;
  // After the text and the bus address come the checked and the enabled flag. The four lines cover
  // every combination of the two.
  dialog.Fill({{"Expander 193 at 1", 1, false, true},
               {"Expander 194 at 2 (conflict)", 2, false, false},
               {"Expander 195 at 3", 3, true, true},
               {"Expander 196 at 4 (fixed)", 4, true, false}});
  dialog.Ball->click();
  // All checks 1 and leaves 3 checked. The disabled lines keep their state, so 2 stays out and 4
  // stays in.
  EXPECT_EQ(dialog.CheckedAddresses(), (std::vector<uint16_t>{1, 3, 4}));
  dialog.Bnone->click();
  // None clears 1 and 3, while 4 stays checked because its line is disabled.
  EXPECT_EQ(dialog.CheckedAddresses(), (std::vector<uint16_t>{4}));

  // A click on a disabled line changes nothing.
  QListWidgetItem* conflict = dialog.CLBexp->item(1);
  EXPECT_FALSE(conflict->flags().testFlag(Qt::ItemIsEnabled));
}

TEST(ExpanderDialog, EscapeCancels) {
  TISP_EXP dialog;
  dialog.Fill({{"Expander 193 at 1", 1, true, true}});
  WhenModal([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  // The same dialog object runs a second time, so an earlier cancel must not affect the later
  // result.
  WhenModal([&](QWidget*) { dialog.Bok->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST(ExpanderDialog, TheOperatorSeamShowsTheWindowsListAndReadsTheChecksBack) {
  WindowRig rig;
  ManualClockHost host;
  FakeSerial serial{host};
  // These three dialogs only fill the constructor's parameters. The expander list itself comes
  // from the window's own ISP_EXP.
  TISP_RS portDialog(serial, host);
  TISP_CH listDialog;
  TISP_ADR addressDialog;
  QtOperator op(&rig.form, portDialog, listDialog, addressDialog);
  std::vector<ExpanderChoiceLine> lines;
  // Every line starts unchecked, and address 2 is the only disabled one, so All must check 1, 3, 4
  // and 5.
  for (uint16_t a = 1; a <= 5; ++a) lines.push_back({"Expander at " + std::to_string(a), a, false, a != 2});
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<TISP_EXP*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, rig.form.ISP_EXP);  // the window's own dialog
    EXPECT_EQ(dialog->windowTitle(), "Choose expanders to update");
    EXPECT_EQ(dialog->CLBexp->height(), 68 + 16);  // five lines: one more than four
    EXPECT_EQ(dialog->CLBexp->currentRow(), -1);
    dialog->Ball->click();
    dialog->Bok->click();
  });
  ASSERT_TRUE(op.ChooseExpanders("Choose expanders to update", lines));
  // The call writes the checks back into the caller's own lines, which is why they are compared
  // after it returns.
  for (const ExpanderChoiceLine& line : lines) EXPECT_EQ(line.checked, line.busAddress != 2) << line.busAddress;

  WhenModal([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(op.ChooseExpanders("Choose expanders to update", lines));
}

// --- Info --------------------------------------------------------------------------

TEST(InfoWindow, FitsTheTextEachTime) {
  TISP_INFO window;
  // The numbers are the longest line in characters and the line count: \"Panel 2 v1.0\" has 12,
  // and the empty line after the final CR LF makes 2. In the same way the three wide lines below
  // give 40 and 4.
  window.Fill(InfoText{"Panel 2 v1.0\r\n", 12, 2});
  const QSize small = window.size();
  EXPECT_EQ(window.Minfo->toPlainText(), "Panel 2 v1.0\n");
  EXPECT_FALSE(window.Minfo->textCursor().hasSelection());
  // The cursor stands at the end with nothing selected, so the text does not open highlighted.
  EXPECT_EQ(window.Minfo->textCursor().position(), window.Minfo->toPlainText().size());

  const std::string wide(40, 'x');
  window.Fill(InfoText{wide + "\r\n" + wide + "\r\n" + wide + "\r\n", 40, 4});
  const QSize large = window.size();
  EXPECT_GT(large.width(), small.width());
  EXPECT_GT(large.height(), small.height());

  // The whole text fits in the memo: nothing is cut off.
  window.show();
  // Lets the pending show and layout events run, since the viewport has its final size only after
  // them.
  QApplication::processEvents();
  QPlainTextEdit& memo = *window.Minfo;
  const auto margin = static_cast<int>(memo.document()->documentMargin());
  // The text cursor needs its own width beside the longest line, or the memo would have to scroll
  // sideways.
  EXPECT_GE(memo.viewport()->width(),
            memo.document()->documentLayout()->documentSize().width() + memo.cursorWidth());
  // Four blocks at the font's line spacing, plus the document margin above and below, must fit
  // without scrolling.
  EXPECT_GE(memo.viewport()->height(),
            memo.document()->blockCount() * QFontMetrics(memo.font()).lineSpacing() + 2 * margin);
  EXPECT_EQ(memo.document()->blockCount(), 4);

  window.Fill(InfoText{"Panel 2 v1.0\r\n", 12, 2});
  // Going back to the short text must give exactly the first size, so nothing of the larger one is
  // kept.
  EXPECT_EQ(window.size(), small);
}

TEST(InfoCommand, ShowsTheAlignedPackagesWithTheCommandsTakenAway) {
  WindowRig rig;
  AllEnable(rig.tool, false);
  rig.ctx.packageSet.CaptionList = {"Keypad 21 v2.04 2026-09-14", "Panel 2 v1.23 2026-10-01"};
  // Set inside the callback and checked afterwards, so the test cannot pass if the Info window
  // never came up.
  bool checked = false;
  WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal, rig.form.ISP_INFO);
    EXPECT_EQ(rig.form.ISP_INFO->windowTitle(), "Info");
    // The shorter name is padded to the longest: \"Panel 2\" has 7 characters and \"Keypad 21\"
    // has 9, so two more blanks line up the versions.
    EXPECT_EQ(rig.form.ISP_INFO->Minfo->toPlainText(),
              "Keypad 21 v2.04 2026-09-14\nPanel 2   v1.23 2026-10-01\n");
    EXPECT_FALSE(rig.form.Iprogram->isEnabled());
    EXPECT_FALSE(rig.form.InputEnabled());
    checked = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  // Returns only when the Info window closes. The callback therefore sees the commands taken away,
  // and the checks below see them given back.
  rig.form.InfoCommand();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(rig.form.ISP_INFO->isVisible());
  EXPECT_TRUE(rig.form.Iprogram->isEnabled());
  EXPECT_TRUE(rig.form.InputEnabled());
}

// --- Questions -----------------------------------------------------------------------

struct QuestionCase {
  int kind;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

class Questions : public ::testing::TestWithParam<QuestionCase> {};

// Opens the question once for each button its kind offers, presses that button and compares the
// answer returned.
TEST_P(Questions, KindGivesIconButtonsAndAnswers) {
  const QuestionCase& c = GetParam();
  WindowRig rig;
  ManualClockHost host;
  FakeSerial serial{host};
  TISP_RS portDialog(serial, host);
  TISP_CH listDialog;
  TISP_ADR addressDialog;
  QtOperator op(&rig.form, portDialog, listDialog, addressDialog);

  const std::pair<QMessageBox::StandardButton, Answer> presses[] = {
      {QMessageBox::Ok, Answer::Ok},
      {QMessageBox::Yes, Answer::Yes},
      {QMessageBox::No, Answer::No},
      {QMessageBox::YesToAll, Answer::YesToAll},
  };
  for (const auto& [button, answer] : presses) {
    // Buttons the kind does not offer are skipped, as the box would have no such button to click.
    if (!c.buttons.testFlag(button)) continue;
    // The init-capture makes a plain copy of the button, because a structured binding cannot be
    // captured directly before C++20.
    WhenModal([&, button = button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      EXPECT_EQ(box->text(), "Continue ?\nReally");
      box->button(button)->click();
    });
    // The CR LF of the question must arrive in the box as a single LF, which the text check in the
    // callback expects.
    EXPECT_EQ(op.Ask("Continue ?\r\nReally", c.kind), answer) << c.kind;
  }
}

// Kinds 3 and 4 are kinds 1 and 2 with Yes to all added. Kind 7 lies outside 0 to 4 and must look
// like kind 0, a plain message with OK.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Questions,
    ::testing::Values(
        QuestionCase{0, QMessageBox::Information, QMessageBox::Ok},
        QuestionCase{1, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        QuestionCase{2, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No},
        QuestionCase{3, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll},
        QuestionCase{4, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll},
        QuestionCase{7, QMessageBox::Information, QMessageBox::Ok}),
    [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST(Questions, EscapeGivesNoAnswerOfYes) {
  WindowRig rig;
  ManualClockHost host;
  FakeSerial serial{host};
  TISP_RS portDialog(serial, host);
  TISP_CH listDialog;
  TISP_ADR addressDialog;
  QtOperator op(&rig.form, portDialog, listDialog, addressDialog);
  // Only the two agreeing answers are ruled out, since what Escape returns may differ by kind:
  // kind 0 has nothing but OK to fall back on.
  for (int kind = 0; kind <= 4; ++kind) {
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    const Answer answer = op.Ask("Continue ?", kind);
    EXPECT_NE(answer, Answer::Yes) << kind;
    EXPECT_NE(answer, Answer::YesToAll) << kind;
  }
  WhenModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->button(QMessageBox::Ok)->click();
  });
  op.ShowMessage("File read error", MessageIcon::Error);
}

// --- Command pictures --------------------------------------------------------------

TEST(CommandPictures, EightPicturesOfThirtyOnePixels) {
  // One image takes all the names in turn, so each call must replace the picture before it. The
  // mixed spellings show that the lookup ignores case, while PictureName() reports upper case.
  TEKImage image;
  for (const char* name : {"IA_open", "IA_prog", "IA_stop", "IA_info", "ii_OPEN", "II_prog", "II_stop", "II_info"}) {
    EXPECT_TRUE(image.EKenable(name)) << name;
    EXPECT_EQ(image.Picture().size(), QSize(31, 31)) << name;
    EXPECT_EQ(image.PictureName(), QString::fromLatin1(name).toUpper());
  }
  // An unknown name fails and also clears the picture, so the previous one does not stay on show
  // under a wrong state.
  EXPECT_FALSE(image.EKenable("IA_nothing"));
  EXPECT_TRUE(image.Picture().isNull());
}

TEST(CommandPictures, InactivePicturesAreGreyAndActiveOnesAreNot) {
  for (const char* command : {"OPEN", "PROG", "STOP", "INFO"}) {
    TEKImage image;
    ASSERT_TRUE(image.EKenable(std::string("IA_") + command));
    const QImage active = image.Picture().toImage();
    ASSERT_TRUE(image.EKdisable(std::string("II_") + command));
    EXPECT_FALSE(image.isEnabled());
    const QImage inactive = image.Picture().toImage();
    bool colourful = false;
    for (int y = 0; y < 31; ++y) {
      for (int x = 0; x < 31; ++x) {
        const QColor a = active.pixelColor(x, y);
        const QColor i = inactive.pixelColor(x, y);
        // Transparent pixels are skipped, as their colour is never seen. A saturation of up to 8
        // out of 255 still counts as grey.
        if (i.alpha() > 0) {
          EXPECT_LE(i.hsvSaturation(), 8) << command << " " << x << "," << y;
        }
        // One nearly opaque, strongly coloured pixel anywhere in the picture is enough to count it
        // as active.
        colourful = colourful || (a.alpha() > 200 && a.hsvSaturation() > 120);
      }
    }
    EXPECT_TRUE(colourful) << command;
  }
}

TEST(CommandPictures, DisabledPictureIgnoresClicks) {
  TEKImage image;
  image.EKdisable("II_prog");
  QSignalSpy clicks(&image, &TEKImage::clicked);
  QTest::mouseClick(&image, Qt::LeftButton);
  // A click made by the program must be ignored just like one made with the mouse.
  image.click();
  EXPECT_EQ(clicks.count(), 0);
  image.EKenable("IA_prog");
  // Enabling twice must not make one press count twice.
  image.EKenable("IA_prog");
  QTest::mouseClick(&image, Qt::LeftButton);
  // The spy has counted since the picture was disabled, so 1 means the earlier clicks were lost
  // and not delivered late.
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
}  // namespace isp::test
