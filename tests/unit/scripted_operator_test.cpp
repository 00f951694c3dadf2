// SPDX-License-Identifier: GPL-2.0-or-later
// The test operator must fail a test on every dialog that strays from its script.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_operator.h"

namespace isp {
namespace {

using test::DialogKind;
using test::ScriptedOperator;

TEST(ScriptedOperatorTest, AnswersExpectedDialogsInOrderAndLogsThem) {
  ScriptedOperator op;
  // The expected text need only be part of the dialog's text: "Continue" matches "Continue ?". The
  // third argument also ties the expectation to question kind 3; without it, as with "try again"
  // below, any kind will do.
  op.Expect("Continue", Answer::YesToAll, 3);
  op.ExpectMessage("Incomplete set", MessageIcon::Warning);
  op.Expect("Choose program", ListChoice{true, 1});
  op.Expect("try again", Answer::No);

  EXPECT_EQ(op.Ask("Continue ?", 3), Answer::YesToAll);
  op.ShowMessage("Incomplete set of firmwares.", MessageIcon::Warning);
  const std::vector<std::string> items = {" 1: A", " 2: B"};
  const ListChoice choice = op.ChooseFromList("Choose program", "info", items);
  EXPECT_TRUE(choice.ok);
  EXPECT_EQ(choice.index, 1u);
  EXPECT_EQ(op.Ask("Error - try again ?", 1), Answer::No);
  // Each matching dialog takes the first expectation off the script, so nothing may be left.
  EXPECT_EQ(op.Pending(), 0u);

  ASSERT_EQ(op.Log().size(), 4u);
  EXPECT_EQ(op.Log()[0].what, DialogKind::Question);
  EXPECT_EQ(op.Log()[0].kind, 3);
  EXPECT_EQ(op.Log()[1].what, DialogKind::Message);
  EXPECT_EQ(op.Log()[1].icon, MessageIcon::Warning);
  EXPECT_EQ(op.Log()[2].what, DialogKind::List);
  // The log keeps the dialog as it was shown, with its full list of items.
  EXPECT_EQ(op.Log()[2].items, items);
  EXPECT_TRUE(op.Saw("Incomplete set of firmwares."));
  // Saw also searches the information text of a list, not only its title.
  EXPECT_TRUE(op.Saw("info"));
  EXPECT_FALSE(op.Saw("never shown"));
}

TEST(ScriptedOperatorTest, ListIsMatchedByItsInformationText) {
  ScriptedOperator op;
  op.Expect("several programs", ListChoice{true, 0});
  EXPECT_TRUE(op.ChooseFromList("Choose program", "File contains several programs.", {"x"}).ok);
}

TEST(ScriptedOperatorTest, UnexpectedQuestionFailsAndIsAnsweredNo) {
  ScriptedOperator op;
  // Starts at the opposite of the expected answer, so the No below can only come from the call.
  Answer answer = Answer::Yes;
  // The macro swallows the one failure that the operator raises and fails itself if none or
  // several occur, or if the text is missing from it.
  EXPECT_NONFATAL_FAILURE(answer = op.Ask("Continue ?", 1), "unexpected question");
  EXPECT_EQ(answer, Answer::No);
  // Unexpected dialogs are logged too, which helps to find out what was shown.
  EXPECT_EQ(op.Log().size(), 1u);
}

TEST(ScriptedOperatorTest, UnexpectedListFailsAndIsCancelled) {
  ScriptedOperator op;
  ListChoice choice{true, 0};
  EXPECT_NONFATAL_FAILURE(choice = op.ChooseFromList("Choose device", "", {"a"}),
                          "unexpected list");
  EXPECT_FALSE(choice.ok);
}

TEST(ScriptedOperatorTest, UnexpectedMessageFails) {
  ScriptedOperator op;
  EXPECT_NONFATAL_FAILURE(op.ShowMessage("boom", MessageIcon::Error), "unexpected message");
}

// Each row: a dialog that does not match the head of the script.
TEST(ScriptedOperatorTest, MismatchedDialogFailsAndKeepsTheScript) {
  struct Case {
    const char* which;
    // Plain function pointers suffice because the lambdas capture nothing; the operator is handed
    // in by the loop.
    void (*script)(ScriptedOperator&);
    void (*show)(ScriptedOperator&);
  };
  const Case cases[] = {
      {"other text", [](ScriptedOperator& op) { op.Expect("Continue", Answer::Yes); },
       [](ScriptedOperator& op) { op.Ask("Error - try again ?", 1); }},
      {"other kind", [](ScriptedOperator& op) { op.Expect("Continue", Answer::Yes, 3); },
       [](ScriptedOperator& op) { op.Ask("Continue ?", 1); }},
      {"other dialog", [](ScriptedOperator& op) { op.Expect("Continue", Answer::Yes); },
       [](ScriptedOperator& op) { op.ShowMessage("Continue ?", MessageIcon::Information); }},
      {"other icon", [](ScriptedOperator& op) { op.ExpectMessage("x", MessageIcon::Error); },
       [](ScriptedOperator& op) { op.ShowMessage("x", MessageIcon::Warning); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    ScriptedOperator op;
    c.script(op);
    EXPECT_NONFATAL_FAILURE(c.show(op), "unexpected");
    // A mismatch leaves the expectation at the head of the script.
    EXPECT_EQ(op.Pending(), 1u);
    // Must come before the end of the loop body. It clears the script; otherwise the destructor
    // would report the leftover outside the macro and fail this test.
    EXPECT_NONFATAL_FAILURE(op.VerifyAllConsumed(), "never came");
  }
}

TEST(ScriptedOperatorTest, ExpectedDialogThatNeverCameFailsOnDestruction) {
  // The operator lives inside the statement, so its destructor runs while failures are being
  // caught. Two expectations remain, yet the macro accepts only a single failure, so they have to
  // be reported together.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedOperator op;
        op.Expect("Continue", Answer::Yes);
        op.ExpectMessage("done");
      },
      "never came: \"done\"");
}

TEST(ScriptedOperatorTest, VerifyReportsOnceOnly) {
  ScriptedOperator op;
  op.Expect("Continue", Answer::Yes);
  EXPECT_NONFATAL_FAILURE(op.VerifyAllConsumed(), "never came");
  // With the script emptied, the destructor has nothing left to report a second time.
  EXPECT_EQ(op.Pending(), 0u);
}

}  // namespace
}  // namespace isp
