// SPDX-License-Identifier: GPL-2.0-or-later
// Modular counters, text formatters and the question with remembered answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/ask_with_memory.h"
#include "common/modular.h"
#include "common/text_format.h"
#include "support/scripted_operator.h"

namespace isp {
namespace {

using test::ScriptedOperator;

// --- Modular counters -----------------------------------------------------------

template <typename T>
struct WrapCase {
  // Starting value for both operations; the sum and the difference are each worked out from it,
  // not one after the other.
  T counter;
  T operand;
  T sum;
  T difference;
};

// 200 + 100 = 300 leaves 44 after taking off 256, and 3 - 5 = -2 comes round to 254.
TEST(ModularTest, ByteCountersWrapModulo256) {
  const WrapCase<uint8_t> cases[] = {
      {200, 100, 44, 100}, {0, 1, 1, 255}, {255, 1, 0, 254}, {255, 255, 254, 0}, {3, 5, 8, 254},
  };
  for (const auto& c : cases) {
    uint8_t sum = c.counter;
    WrapAdd(sum, c.operand);
    // The braces turn the bytes into int, as a uint8_t would be printed as a character.
    EXPECT_EQ(sum, c.sum) << int{c.counter} << " + " << int{c.operand};
    uint8_t difference = c.counter;
    WrapSub(difference, c.operand);
    EXPECT_EQ(difference, c.difference) << int{c.counter} << " - " << int{c.operand};
  }
}

// 40000 + 30000 = 70000 leaves 4464 after taking off 65536.
TEST(ModularTest, WordCountersWrapModulo65536) {
  const WrapCase<uint16_t> cases[] = {
      {3, 5, 8, 65534}, {65535, 1, 0, 65534}, {65535, 65535, 65534, 0}, {40000, 30000, 4464, 10000},
  };
  for (const auto& c : cases) {
    uint16_t sum = c.counter;
    WrapAdd(sum, c.operand);
    EXPECT_EQ(sum, c.sum) << c.counter << " + " << c.operand;
    uint16_t difference = c.counter;
    WrapSub(difference, c.operand);
    EXPECT_EQ(difference, c.difference) << c.counter << " - " << c.operand;
  }
}

// Twice 0x80000000 is exactly 2^32 and gives 0; 10 - 20 comes round to 0xFFFFFFF6, which is 2^32 -
// 10.
TEST(ModularTest, LongCountersWrapModulo2To32) {
  const WrapCase<uint32_t> cases[] = {
      {0xFFFFFFFFu, 1, 0, 0xFFFFFFFEu},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
      {0x80000000u, 0x80000000u, 0, 0},
      {10, 20, 30, 0xFFFFFFF6u},
  };
  for (const auto& c : cases) {
    uint32_t sum = c.counter;
    WrapAdd(sum, c.operand);
    EXPECT_EQ(sum, c.sum) << c.counter << " + " << c.operand;
    uint32_t difference = c.counter;
    WrapSub(difference, c.operand);
    EXPECT_EQ(difference, c.difference) << c.counter << " - " << c.operand;
  }
}

// Unlike the wrapping counters, a signed sum out of range is refused: the call returns false and
// the counter keeps its old value. Both ends are tried, and the largest and smallest values
// together give a valid -1.
TEST(ModularTest, CheckedAddReportsOverflowAndKeepsTheCounter) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t counter;
    int32_t operand;
    bool ok;
    int32_t result;
  };
  const Case cases[] = {
      {5, 7, true, 12},          {-5, 3, true, -2},       {kMax, 0, true, kMax},
      {kMax - 1, 1, true, kMax}, {kMax, 1, false, kMax},  {kMin, -1, false, kMin},
      {kMin, kMax, true, -1},    {kMax, kMax, false, kMax},
  };
  for (const Case& c : cases) {
    int32_t counter = c.counter;
    EXPECT_EQ(CheckedAdd(counter, c.operand), c.ok) << c.counter << " + " << c.operand;
    EXPECT_EQ(counter, c.result) << c.counter << " + " << c.operand;
  }
}

// --- Text formatters --------------------------------------------------------------

TEST(TextFormatTest, DecimalTextPadsToWidth) {
  struct Case {
    int32_t value;
    int width;
    const char* text;
  };
  // The width is a minimum and the sign counts towards it: -5 in width 4 gets two spaces, while
  // 1234 in width 2 stays whole. A negative width pads nothing; the smallest int is included
  // because it has no positive counterpart to negate to.
  const Case cases[] = {
      {7, 3, "  7"},
      {7, 0, "7"},
      {1234, 2, "1234"},
      {-5, 4, "  -5"},
      {0, 1, "0"},
      {std::numeric_limits<int32_t>::min(), 0, "-2147483648"},
      {std::numeric_limits<int32_t>::max(), 11, " 2147483647"},
      {42, -10, "42"},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int>::min(), "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalText(c.value, c.width), c.text) << c.value << " width " << c.width;
  }
}

// Without the limit this width would ask for about two billion spaces.
TEST(TextFormatTest, DecimalTextClampsGiantWidths) {
  const std::string text = DecimalText(9, std::numeric_limits<int>::max());
  EXPECT_EQ(text.size(), static_cast<std::size_t>(kMaxFormatWidth));
  EXPECT_EQ(text.back(), '9');
  // The first character that is not a space is the last one, so everything before the digit is
  // padding.
  EXPECT_EQ(text.find_first_not_of(' '), text.size() - 1);
}

TEST(TextFormatTest, HexTextGivesExactlyTheLowNibbles) {
  struct Case {
    uint32_t value;
    int digits;
    const char* text;
  };
  // The digit count is exact here, not a minimum: 0x1A3 in 2 digits loses its top nibble and gives
  // "A3". More than 8 digits are filled with zeros on the left, and zero or fewer give an empty
  // text.
  const Case cases[] = {
      {255, 4, "00FF"},      {0x1A3, 2, "A3"},         {0xABCDEF12u, 8, "ABCDEF12"},
      {0xABCDEF12u, 1, "2"}, {0, 2, "00"},             {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {0x1F, 10, "000000001F"}, {0x1F, 0, ""},         {0x1F, -3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexText(c.value, c.digits), c.text) << c.value << " digits " << c.digits;
  }
  // Giant digit counts are held to the same limit as decimal widths.
  EXPECT_EQ(HexText(1, std::numeric_limits<int>::max()).size(),
            static_cast<std::size_t>(kMaxFormatWidth));
}

TEST(TextFormatTest, Hex2GivesTwoUpperCaseDigits) {
  struct Case {
    uint8_t value;
    const char* text;
  };
  // 0x0A and 0xA0 would show swapped nibbles or a lost leading zero.
  const Case cases[] = {{0, "00"}, {0x0A, "0A"}, {0xA0, "A0"}, {0xFF, "FF"}, {0x5C, "5C"}};
  for (const Case& c : cases) EXPECT_EQ(Hex2(c.value), c.text) << int{c.value};
}

TEST(TextFormatTest, UpperTextChangesOnlyAsciiLetters) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The signs `, {, @ and [ are the direct neighbours of the letter ranges in ASCII, so a range
  // wrong by one would change them. Bytes above 0x7F stay as they are, and a NUL does not end the
  // text.
  const Case cases[] = {
      {"auto", "AUTO"},
      {"FullAutoDefault", "FULLAUTODEFAULT"},
      {"", ""},
      {"a-z {}`@[", "A-Z {}`@["},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"\xE4\xF6x\xFF", "\xE4\xF6X\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperText(c.in), c.out) << c.in;
}

// Only the lowest four bits count: 0xFFF9 gives '9', while 0x1B leaves 11, which is no decimal
// digit and gives '?'.
TEST(TextFormatTest, DigitOrQueryUsesTheLowNibble) {
  struct Case {
    uint16_t value;
    char digit;
  };
  const Case cases[] = {{0x1B, '?'}, {0x37, '7'}, {0, '0'},      {9, '9'},
                        {10, '?'},   {0xF, '?'},  {0xFFF9, '9'}, {0xFFFF, '?'}};
  for (const Case& c : cases) EXPECT_EQ(DigitOrQuery(c.value), c.digit) << c.value;
}

// --- AskWithMemory ---------------------------------------------------------------

TEST(AskWithMemoryTest, KindOneYesIsRememberedForThreeAskings) {
  ScriptedOperator op;
  uint8_t counter = 0;
  op.Expect("Continue ?", Answer::Yes, kKindConfirm);
  EXPECT_TRUE(AskWithMemory(op, "Continue ?", kKindConfirm, counter));
  EXPECT_EQ(counter, kRememberedYes);
  // Each remembered answer takes one off the counter, 3 to 0, without a dialog; the log size below
  // proves that only the first call asked.
  for (int silent = 0; silent < 3; ++silent) {
    EXPECT_TRUE(AskWithMemory(op, "Continue ?", kKindConfirm, counter)) << silent;
  }
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(op.Log().size(), 1u);

  // With the counter back at 0 the operator is asked again, and a No is not remembered.
  op.Expect("Continue ?", Answer::No, kKindConfirm);
  EXPECT_FALSE(AskWithMemory(op, "Continue ?", kKindConfirm, counter));
  EXPECT_EQ(op.Log().size(), 2u);
  EXPECT_EQ(counter, 0);
}

// Yes to All sets the counter to 130, and each silent answer uses one up, so the asking after
// those 130 opens a dialog again.
TEST(AskWithMemoryTest, YesToAllSuppressesTheNext130Askings) {
  ScriptedOperator op;
  uint8_t counter = 0;
  op.Expect("older", Answer::YesToAll, kKindConfirmAll);
  EXPECT_TRUE(AskWithMemory(op, "older", kKindConfirmAll, counter));
  EXPECT_EQ(counter, kRememberedYesToAll);
  for (int silent = 0; silent < 130; ++silent) {
    ASSERT_TRUE(AskWithMemory(op, "older", kKindConfirmAll, counter)) << silent;
  }
  EXPECT_EQ(op.Log().size(), 1u);
  op.Expect("older", Answer::No, kKindConfirmAll);
  EXPECT_FALSE(AskWithMemory(op, "older", kKindConfirmAll, counter));
}

// Each row: kind asked, the operator's answer, the kind the dialog shows, the
// result and the counter afterwards.
struct AnswerCase {
  int kind;
  Answer answer;
  // Differs from the kind asked only for unknown kinds, which are shown as kind 0.
  int shownKind;
  bool result;
  uint8_t counter;
};

// GoogleTest uses this to describe a failing row; the cast prints the answer as its number.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
  return out << "kind " << c.kind << " answer " << static_cast<int>(c.answer);
}

class AskWithMemoryAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskWithMemoryAnswerTest, SetsResultAndCounter) {
  const AnswerCase& c = GetParam();
  ScriptedOperator op;
  // Must start at 0, since any remembered count would answer Yes without a dialog and leave the
  // scripted answer unused.
  uint8_t counter = 0;
  op.Expect("question", c.answer, c.shownKind);
  EXPECT_EQ(AskWithMemory(op, "question", c.kind, counter), c.result);
  EXPECT_EQ(counter, c.counter);
}

// The result is true for Yes and Yes to All only. What is remembered depends on the kind as well:
// kinds 1 and 2 store 3 for either of them, kinds 3 and 4 store 130 for Yes to All alone, and kind
// 0 and unknown kinds store nothing. So kind 99 answered with Yes is shown as 0, returns true and
// leaves the counter at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, AskWithMemoryAnswerTest,
    ::testing::Values(
        // Information: OK is not a Yes; nothing is remembered.
        AnswerCase{0, Answer::Ok, 0, false, 0}, AnswerCase{0, Answer::Closed, 0, false, 0},
        // Yes and No questions.
        AnswerCase{1, Answer::Yes, 1, true, 3}, AnswerCase{2, Answer::Yes, 2, true, 3},
        AnswerCase{1, Answer::No, 1, false, 0}, AnswerCase{2, Answer::Closed, 2, false, 0},
        // A plain Yes to a question with Yes to All is not remembered.
        AnswerCase{3, Answer::Yes, 3, true, 0}, AnswerCase{4, Answer::Yes, 4, true, 0},
        AnswerCase{3, Answer::YesToAll, 3, true, 130}, AnswerCase{4, Answer::YesToAll, 4, true, 130},
        AnswerCase{4, Answer::No, 4, false, 0},
        // Yes to All where the dialog has no such button counts as Yes.
        AnswerCase{1, Answer::YesToAll, 1, true, 3}, AnswerCase{0, Answer::YesToAll, 0, true, 0},
        // Unknown kinds are asked as information.
        AnswerCase{5, Answer::Ok, 0, false, 0}, AnswerCase{-1, Answer::Ok, 0, false, 0},
        AnswerCase{99, Answer::Yes, 0, true, 0}));

// The counter is looked at before the kind: from 2 it drops to 1 and the answer is Yes, even for
// information and for the unknown kind 7.
TEST(AskWithMemoryTest, RememberedCounterAnswersWithoutDialogForAnyKind) {
  for (int kind : {0, 1, 2, 3, 4, 7}) {
    ScriptedOperator op;
    uint8_t counter = 2;
    EXPECT_TRUE(AskWithMemory(op, "No expander was found.", kind, counter)) << kind;
    EXPECT_EQ(counter, 1) << kind;
    EXPECT_TRUE(op.Log().empty()) << kind;
  }
}

// OK leaves the counter at 0, so nothing silences the next call and all three reach the operator.
TEST(AskWithMemoryTest, KindZeroIsShownEveryTime) {
  ScriptedOperator op;
  uint8_t counter = 0;
  for (int time = 0; time < 3; ++time) {
    op.Expect("No expander was found.", Answer::Ok, kKindInformation);
    EXPECT_FALSE(AskWithMemory(op, "No expander was found.", kKindInformation, counter));
    EXPECT_EQ(counter, 0);
  }
  EXPECT_EQ(op.Log().size(), 3u);
}

TEST(AskWithMemoryTest, LongMessagesAreCutTo255Bytes) {
  ScriptedOperator op;
  uint8_t counter = 0;
  // The 'b' is byte 255 and the 'c' byte 256, so a cut one byte too early or too late shows up in
  // the text.
  const std::string message = std::string(254, 'a') + "bc" + std::string(500, 'z');
  op.Expect("", Answer::No);
  AskWithMemory(op, message, kKindConfirm, counter);
  // Stops the test here if nothing was logged, as the next line reads the first entry.
  ASSERT_EQ(op.Log().size(), 1u);
  EXPECT_EQ(op.Log()[0].text, std::string(254, 'a') + "b");

  op.Expect("", Answer::No);
  AskWithMemory(op, "Error - try again ?\r\nline two", kKindConfirm, counter);
  // A message under the limit arrives unchanged, line break included.
  EXPECT_EQ(op.Log()[1].text, "Error - try again ?\r\nline two");
}

}  // namespace
}  // namespace isp
