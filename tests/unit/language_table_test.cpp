// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/language_table.h"

#include <gtest/gtest.h>

#include <string>

namespace isp {
namespace {

struct RecognitionCase {
  std::string text;
  uint8_t preset;
  uint8_t expected;
};

TEST(RecognizeLanguage, HighestCodePresentWinsAndNoNameKeepsTheCode) {
  const RecognitionCase cases[] = {
      {"Panel firmware English Polish", 255, 1},
      {"POLISH english", 255, 1},          // order in the text does not matter
      {"eNgLiSh and pOlIsH", 255, 1},
      {"firmware polish", 255, 0},
      {"no language named here", 255, 255},
      {"no language named here", 7, 7},    // whatever was preset stays
      {"", 255, 255},
      {"POLIS", 255, 255},                 // a partial name is no name
      {"ENGLISHMAN", 255, 1},              // no word boundaries
      {"russian/ukrainian", 255, 3},
      {"BULGARIAN, DUTCH", 4, 24},
      {"ireland", 255, 10},
      {"Slovenian", 255, 19},
  };
  for (const auto& c : cases) {
    // The code is passed in and out, so each case starts from a fresh copy of its preset.
    // "BULGARIAN, DUTCH" names codes 24 and 9 and ends at 24.
    uint8_t code = c.preset;
    RecognizeLanguage(c.text, code);
    EXPECT_EQ(code, c.expected) << '"' << c.text << "\" preset " << int{c.preset};
  }
}

struct ConflictCase {
  uint8_t package;
  uint8_t device;
  bool conflict;
};

TEST(LanguagesConflict, EquivalentAndUnstatedLanguagesDoNotConflict) {
  // The rule isn't symmetrical: a device with 255 accepts package language 1, but a package with
  // 255 conflicts with device language 4.
  const ConflictCase cases[] = {
      {3, 2, false},     {2, 3, false},    {9, 15, false},  {15, 9, false},
      {1, 255, false},   {255, 255, false}, {4, 4, false},
      {255, 4, true},    {1, 0, true},     {0, 1, true},
      {2, 9, true},      {3, 15, true},    {9, 2, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguagesConflict(c.package, c.device), c.conflict)
        << "package " << int{c.package} << " device " << int{c.device};
  }
}

TEST(LanguageName, KnownCodesOnly) {
  EXPECT_EQ(LanguageName(0), "POLISH");
  EXPECT_EQ(LanguageName(15), "FRENCH");
  EXPECT_EQ(LanguageName(24), "BULGARIAN");
  EXPECT_EQ(LanguageName(25), "");
  EXPECT_EQ(LanguageName(255), "");
}

}  // namespace
}  // namespace isp
