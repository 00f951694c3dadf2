// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The listing's query: fixed SQL with a placeholder per filter, and the
// filter's values to bind to them. No value of the command line ever becomes
// part of the SQL text.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "history/history_filter.h"
#include "history/history_record.h"
#include "history/history_schema.h"

namespace isp {

using SqlValue = std::variant<int64_t, std::string>;

struct HistoryQuery {
  std::string sql;
  std::vector<SqlValue> values;  // for placeholders 1..n in order
};

HistoryQuery BuildListQuery(const HistoryFilter& filter, SqlDialect dialect);

// The record's values in column order, and the INSERT that takes them
// (a record already held is left as it is).
std::vector<SqlValue> RecordValues(const HistoryRecord& record);
std::string InsertSql(SqlDialect dialect);

}  // namespace isp
