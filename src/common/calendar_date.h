// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Dates written into packages: a real day of the Gregorian calendar, so that
// a device and an operator never show a month 13 or a day 0.

#include <string_view>

namespace isp {

// True for "YYYY-MM-DD" naming a day that exists: month 1..12, day within its
// month (29 February only in leap years), year 0001..9999 (there is no year 0).
bool IsCalendarDate(std::string_view text);

}  // namespace isp
