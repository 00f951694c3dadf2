// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_record.h"

#include "common/calendar_date.h"
#include "history/history_columns.h"
#include "state/cycle_state.h"

namespace isp {

std::string_view ResultWord(int32_t exitCode) {
  switch (ExitResultClass(exitCode)) {
    case kExitUpdated: return "ok";
    case kExitSame: return "same";
    default: return "failed";
  }
}

bool ReachedDevice(int32_t exitCode) {
  const int resultClass = ExitResultClass(exitCode);
  return resultClass == kExitNotUpdated || resultClass == kExitSame || resultClass == kExitUpdated;
}

PackageVersionParts SplitPackageVersion(std::string_view text, std::string_view languageName) {
  const auto word = [&text]() {
    while (text.starts_with(' ')) text.remove_prefix(1);
    const std::string_view first = text.substr(0, text.find(' '));
    text.remove_prefix(first.size());
    return first;
  };
  PackageVersionParts parts;
  std::string_view version = word();
  if (version.starts_with('v')) version.remove_prefix(1);
  parts.version = version;
  std::string_view rest = text;
  if (const std::string_view date = word(); IsCalendarDate(date)) {
    parts.date = date;
  } else {
    text = rest;
  }
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  if (!languageName.empty() && text.ends_with(languageName)) {
    text.remove_suffix(languageName.size());
    while (text.ends_with(' ')) text.remove_suffix(1);
  }
  parts.description = text;
  return parts;
}

std::string HistoryColumnList() {
  std::string list;
  for (const HistoryColumn& column : kHistoryColumns) {
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

}  // namespace isp
