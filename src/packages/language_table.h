// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Language codes of firmware builds: the names they are recognised by and the
// rule that says when a package would replace a device's language by another.

#include <array>
#include <cstdint>
#include <string_view>

namespace isp {

inline constexpr uint8_t kLanguageNotStated = 255;

// Index = language code.
inline constexpr std::array<std::string_view, 25> kLanguageNames = {
    "POLISH",    "ENGLISH",  "UKRAINIAN", "RUSSIAN",   "GERMAN",
    "SLOVAK",    "ITALIAN",  "CZECH",     "HUNGARIAN", "DUTCH",
    "IRELAND",   "NORWEGIAN", "DANISH",   "ICELANDIC", "GREEK",
    "FRENCH",    "SPANISH",  "PORTUGUESE", "FINNISH",  "SLOVENIAN",
    "SWEDISH",   "TURKISH",  "ROMANIAN",  "ESTONIAN",  "BULGARIAN",
};

// Sets `code` to the highest code whose name occurs anywhere in `text`
// (ASCII case ignored, no word boundaries); leaves it unchanged when none does.
void RecognizeLanguage(std::string_view text, uint8_t& code);

// True when the device states a language that the package would replace by a
// different one. Languages of one equivalence group never conflict.
bool LanguagesConflict(uint8_t packageCode, uint8_t deviceCode);

// The name of a code from the table; empty for any other value.
std::string_view LanguageName(uint8_t code);

}  // namespace isp
