// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/calendar_date.h"

#include <gtest/gtest.h>

#include <string>

namespace isp {
namespace {

// Leap years follow the Gregorian rule: 2000 divides by 400 and has a February 29, 1900 divides
// only by 100 and has none. Fields need their full width, so "2026-1-01" fails.
TEST(CalendarDate, OnlyDaysThatExist) {
  const struct {
    std::string text;
    bool real;
  } cases[] = {
      {"2026-10-01", true},  {"2026-12-31", true},  {"2026-01-31", true},  {"0001-01-01", true},
      {"9999-12-31", true},  {"2028-02-29", true},  {"2000-02-29", true},  {"2026-04-30", true},
      {"2026-13-45", false}, {"0000-00-00", false}, {"2026-00-10", false}, {"2026-10-00", false},
      {"2026-13-01", false}, {"2026-04-31", false}, {"2026-01-32", false}, {"2027-02-29", false},
      {"1900-02-29", false}, {"0000-01-01", false}, {"2026-1-01", false},  {"2026/10/01", false},
      {"2026-10-01 ", false}, {"", false},          {"2026-1a-01", false}, {"+026-10-01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCalendarDate(c.text), c.real) << c.text;
}

}  // namespace
}  // namespace isp
