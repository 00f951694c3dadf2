// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What `isp --history` lists: the filters of its command line, read and
// checked here, so the stores only ever bind their values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isp {

struct HistoryFilter {
  std::optional<std::string> serial{};   // --serial N: the serial number, exactly
  std::optional<int64_t> deviceType{};   // --type T: the device type code
  std::optional<std::string> port{};     // --port P: the port, exactly
  std::optional<std::string> since{};    // --since DATE: ended at or after (a UTC time text)
  std::optional<std::string> until{};    // --until DATE: ended before (a UTC time text)
  std::optional<std::string> result{};   // --result ok|failed|same
  std::optional<int64_t> limit{};        // at most this many, newest first
};

// A date of the command line as the first instant it names, in the records'
// time form: "2027-01-03" (UTC midnight), "2027-01-03T21:42" or
// "2027-01-03T21:42:05" with an optional "Z". None for anything else,
// including impossible dates (2027-02-30).
std::optional<std::string> ParseHistoryDate(std::string_view text);

// The instant just after the last one a date names: "--until 2027-01-03"
// takes in the whole day, "--until 2027-01-03T21:42" the whole minute.
std::optional<std::string> ParseHistoryDateEnd(std::string_view text);

// "ok", "failed" or "same"; none for anything else.
std::optional<std::string> ParseResultFilter(std::string_view text);

// A device type code 1..65535; a serial number of 1..20 decimal digits.
std::optional<int64_t> ParseTypeFilter(std::string_view text);
std::optional<std::string> ParseSerialFilter(std::string_view text);

// Takes the filter options out of `args`, from the option name to its value
// ("--serial 42" or "--serial=42"). `error` says why a value is refused.
struct FilterParse {
  HistoryFilter filter;
  std::vector<std::string> rest;
  std::string error;
};
FilterParse TakeHistoryFilters(const std::vector<std::string>& args);

}  // namespace isp
