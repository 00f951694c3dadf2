// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/calendar_date.h"

#include <array>

namespace isp {
namespace {

constexpr std::string_view kShape = "DDDD-DD-DD";
constexpr int kMonths = 12;
constexpr std::array<int, kMonths> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kFebruary = 2;

// By these rules 2024 and 2000 are leap years, while 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The decimal value of text[at, at + count); the shape check has made them digits.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

bool IsCalendarDate(std::string_view text) {
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'D' ? !digit : text[i] != kShape[i]) return false;
  }
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 5, 2);
  const int day = Digits(text, 8, 2);
  if (year == 0 || month < 1 || month > kMonths || day < 1) return false;
  // The month check above keeps this index inside the table. For 2024-02-30 the last day is 28 + 1
  // = 29, so the date is refused.
  const int last = kDaysInMonth[static_cast<std::size_t>(month - 1)] +
                   (month == kFebruary && IsLeapYear(year) ? 1 : 0);
  return day <= last;
}

}  // namespace isp
