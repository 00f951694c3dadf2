// SPDX-License-Identifier: GPL-2.0-or-later
// `isp --history` and its filters as the command line gives them, down to the
// query the stores run. Input: the arguments, separated by NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/history_command.h"
#include "fuzz/fuzz_support.h"
#include "history/history_filter.h"
#include "history/history_query.h"

namespace {

bool RecordTime(const std::string& text) {
  return text.size() == 24 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
         text[16] == ':' && text.substr(19) == ".000Z";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  const std::string all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = size == 0 ? std::vector<std::string>{} : fuzz::SplitAtNul(data, size);
  args.insert(args.begin(), "--history");
  const HistoryCommand command = TakeHistoryCommand(args);
  fuzz::Require(command.wanted, "--history was not seen", all);
  const HistoryFilter& f = command.filter;
  if (command.error.empty()) {
    if (f.deviceType) fuzz::Require(*f.deviceType >= 1 && *f.deviceType <= 65535, "a type out of range", all);
    if (f.serial) {
      fuzz::Require(!f.serial->empty() && f.serial->find_first_not_of("0123456789") == std::string::npos,
                    "a serial that is not digits", *f.serial);
    }
    if (f.result) fuzz::Require(*f.result == "ok" || *f.result == "failed" || *f.result == "same", "a result word", all);
    if (f.since) fuzz::Require(RecordTime(*f.since), "a since that is not a record time", *f.since);
    if (f.until) fuzz::Require(RecordTime(*f.until), "an until that is not a record time", *f.until);
    if (f.limit) fuzz::Require(*f.limit >= 1, "a limit below 1", all);
  }
  for (const SqlDialect dialect : {SqlDialect::Sqlite, SqlDialect::Postgres}) {
    const HistoryQuery query = BuildListQuery(f, dialect);
    fuzz::Require(query.sql.find('\'') == std::string::npos, "a quote in the query text", query.sql);
    fuzz::Require(query.sql.find(';') == std::string::npos, "a second statement in the query text", query.sql);
  }
  // Each argument as a date: the first instant comes before the one after.
  for (const std::string& arg : args) {
    const auto first = ParseHistoryDate(arg);
    const auto after = ParseHistoryDateEnd(arg);
    fuzz::Require(first.has_value() == after.has_value(), "a date read one way only", arg);
    if (first) fuzz::Require(*first < *after, "a date ends before it begins", arg);
  }
  return 0;
}
