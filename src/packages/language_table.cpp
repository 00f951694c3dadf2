// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/language_table.h"

#include <algorithm>
#include <string>

#include "common/text_format.h"

namespace isp {
namespace {

// Pairs of codes that a device and a package may swap without a conflict.
struct LanguageGroup {
  uint8_t first;
  uint8_t second;
};
constexpr std::array<LanguageGroup, 2> kEquivalentLanguages = {{
    {2, 3},   // UKRAINIAN, RUSSIAN
    {9, 15},  // DUTCH, FRENCH
}};

bool InOneGroup(uint8_t a, uint8_t b) {
  return std::any_of(kEquivalentLanguages.begin(), kEquivalentLanguages.end(),
                     [a, b](const LanguageGroup& g) {
                       return (a == g.first || a == g.second) &&
                              (b == g.first || b == g.second);
                     });
}

}  // namespace

void RecognizeLanguage(std::string_view text, uint8_t& code) {
  const std::string upper = UpperText(text);
  // Walking upwards lets the highest code present win.
  for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
    if (upper.find(kLanguageNames[i]) != std::string::npos) {
      code = static_cast<uint8_t>(i);
    }
  }
}

bool LanguagesConflict(uint8_t packageCode, uint8_t deviceCode) {
  if (deviceCode == kLanguageNotStated || deviceCode == packageCode) return false;
  return !InOneGroup(packageCode, deviceCode);
}

std::string_view LanguageName(uint8_t code) {
  return code < kLanguageNames.size() ? kLanguageNames[code] : std::string_view{};
}

}  // namespace isp
