// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_filter.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "common/calendar_date.h"

namespace isp {
namespace {

using Clock = std::chrono::sys_seconds;

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// A date as its first instant and the length of what it names.
struct Instant {
  Clock at;
  std::chrono::seconds span;
};

std::optional<Instant> ReadInstant(std::string_view text) {
  if (text.ends_with('Z')) text.remove_suffix(1);
  const std::string_view day = text.substr(0, 10);
  if (!IsCalendarDate(day)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{year{Number(day.substr(0, 4))}, month{static_cast<unsigned>(Number(day.substr(5, 2)))},
                           std::chrono::day{static_cast<unsigned>(Number(day.substr(8, 2)))}};
  Instant instant{sys_days{ymd}, seconds{86'400}};
  if (text.size() == 10) return instant;
  // "THH:MM" or "THH:MM:SS".
  const std::string_view time = text.substr(10);
  if (time.size() != 6 && time.size() != 9) return std::nullopt;
  if ((time[0] != 'T' && time[0] != ' ') || time[3] != ':') return std::nullopt;
  const std::string_view hh = time.substr(1, 2), mm = time.substr(4, 2);
  if (!Digits(hh) || !Digits(mm) || Number(hh) > 23 || Number(mm) > 59) return std::nullopt;
  instant.at += hours{Number(hh)} + minutes{Number(mm)};
  instant.span = seconds{60};
  if (time.size() == 9) {
    const std::string_view ss = time.substr(7, 2);
    if (time[6] != ':' || !Digits(ss) || Number(ss) > 59) return std::nullopt;
    instant.at += seconds{Number(ss)};
    instant.span = seconds{1};
  }
  return instant;
}

// The records' form: "2027-01-03T21:42:05.000Z".
std::string RecordTime(Clock at) {
  using namespace std::chrono;
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{at - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.000Z", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text.data();
}

constexpr std::array<std::string_view, 3> kResults = {"ok", "failed", "same"};
constexpr std::size_t kMaxSerialDigits = 20;

}  // namespace

std::optional<std::string> ParseHistoryDate(std::string_view text) {
  const std::optional<Instant> instant = ReadInstant(text);
  if (!instant) return std::nullopt;
  return RecordTime(instant->at);
}

std::optional<std::string> ParseHistoryDateEnd(std::string_view text) {
  const std::optional<Instant> instant = ReadInstant(text);
  if (!instant) return std::nullopt;
  return RecordTime(instant->at + instant->span);
}

std::optional<std::string> ParseResultFilter(std::string_view text) {
  for (std::string_view word : kResults) {
    if (text == word) return std::string(word);
  }
  return std::nullopt;
}

std::optional<int64_t> ParseTypeFilter(std::string_view text) {
  if (!Digits(text) || text.size() > 5) return std::nullopt;
  const int value = Number(text);
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

std::optional<std::string> ParseSerialFilter(std::string_view text) {
  if (!Digits(text) || text.size() > kMaxSerialDigits) return std::nullopt;
  return std::string(text);
}

namespace {

struct FilterOption {
  std::string_view name;
  std::string_view wants;  // for the error line
  bool (*take)(HistoryFilter&, std::string_view);
};

template <typename T>
bool Set(std::optional<T>& field, std::optional<T> value) {
  if (!value) return false;
  field = std::move(value);
  return true;
}

const std::array<FilterOption, 7> kFilterOptions = {{
    {"--serial", "a serial number (decimal digits)",
     [](HistoryFilter& f, std::string_view v) { return Set<std::string>(f.serial, ParseSerialFilter(v)); }},
    {"--type", "a device type code from 1 to 65535",
     [](HistoryFilter& f, std::string_view v) { return Set<int64_t>(f.deviceType, ParseTypeFilter(v)); }},
    {"--port", "a port name",
     [](HistoryFilter& f, std::string_view v) {
       return Set<std::string>(f.port, v.empty() ? std::nullopt : std::optional<std::string>(v));
     }},
    {"--since", "a date YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC)",
     [](HistoryFilter& f, std::string_view v) { return Set<std::string>(f.since, ParseHistoryDate(v)); }},
    {"--until", "a date YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC)",
     [](HistoryFilter& f, std::string_view v) { return Set<std::string>(f.until, ParseHistoryDateEnd(v)); }},
    {"--result", "ok, failed or same",
     [](HistoryFilter& f, std::string_view v) { return Set<std::string>(f.result, ParseResultFilter(v)); }},
    {"--limit", "a number of records from 1 to 1000000000",
     [](HistoryFilter& f, std::string_view v) {
       if (!Digits(v) || v.size() > 10) return false;
       const int64_t n = std::stoll(std::string(v));
       if (n < 1 || n > 1'000'000'000) return false;
       f.limit = n;
       return true;
     }},
}};

// Values of the command line may hold any byte: an error line shows them tamed.
std::string Shown(std::string_view value) {
  std::string text;
  for (char c : value.substr(0, 64)) text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (value.size() > 64) text += "...";
  return text;
}

}  // namespace

FilterParse TakeHistoryFilters(const std::vector<std::string>& args) {
  FilterParse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const FilterOption* option = nullptr;
    std::optional<std::string_view> value;
    for (const FilterOption& candidate : kFilterOptions) {
      if (arg == candidate.name) {
        option = &candidate;
        if (i + 1 < args.size()) value = args[++i];
      } else if (arg.starts_with(candidate.name) && arg.size() > candidate.name.size() &&
                 arg[candidate.name.size()] == '=') {
        option = &candidate;
        value = arg.substr(candidate.name.size() + 1);
      }
      if (option != nullptr) break;
    }
    if (option == nullptr) {
      parse.rest.push_back(args[i]);
      continue;
    }
    if (!value) {
      parse.error = std::string(option->name) + " wants " + std::string(option->wants);
      return parse;
    }
    if (!option->take(parse.filter, *value)) {
      parse.error = std::string(option->name) + " wants " + std::string(option->wants) + ", not \"" +
                    Shown(*value) + "\"";
      return parse;
    }
  }
  return parse;
}

}  // namespace isp
