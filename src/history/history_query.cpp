// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_query.h"

#include "history/history_columns.h"

namespace isp {
namespace {

std::string Placeholder(SqlDialect dialect, std::size_t n) {
  std::string placeholder(1, dialect == SqlDialect::Sqlite ? '?' : '$');
  placeholder += std::to_string(n);
  return placeholder;
}

}  // namespace

HistoryQuery BuildListQuery(const HistoryFilter& filter, SqlDialect dialect) {
  HistoryQuery query;
  std::string where;
  const auto condition = [&](std::string_view column, std::string_view op, const auto& value) {
    query.values.emplace_back(value);
    where += where.empty() ? " WHERE " : " AND ";
    where += std::string(column) + " " + std::string(op) + " " + Placeholder(dialect, query.values.size());
  };
  if (filter.serial) condition("serial_number", "=", *filter.serial);
  if (filter.deviceType) condition("device_type", "=", *filter.deviceType);
  if (filter.port) condition("port", "=", *filter.port);
  if (filter.since) condition("ended_at", ">=", *filter.since);
  if (filter.until) condition("ended_at", "<", *filter.until);
  if (filter.result) condition("result", "=", *filter.result);
  query.sql = "SELECT " + HistoryColumnList() + " FROM history" + where + " ORDER BY ended_at DESC, record_id DESC";
  if (filter.limit) {
    query.values.emplace_back(*filter.limit);
    query.sql += " LIMIT " + Placeholder(dialect, query.values.size());
  }
  return query;
}

std::vector<SqlValue> RecordValues(const HistoryRecord& record) {
  std::vector<SqlValue> values;
  for (const HistoryColumn& column : kHistoryColumns) {
    std::visit([&](auto member) { values.emplace_back(record.*member); }, column.member);
  }
  return values;
}

std::string InsertSql(SqlDialect dialect) {
  std::string placeholders;
  for (std::size_t i = 1; i <= kHistoryColumns.size(); ++i) {
    if (i > 1) placeholders += ", ";
    placeholders += Placeholder(dialect, i);
  }
  return "INSERT INTO history (" + HistoryColumnList() + ") VALUES (" + placeholders +
         ") ON CONFLICT (record_id) DO NOTHING";
}

}  // namespace isp
