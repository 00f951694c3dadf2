// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_json.h"

#include <nlohmann/json.hpp>

#include "history/history_columns.h"

namespace isp {

std::string RecordJson(const HistoryRecord& record) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  for (const HistoryColumn& column : kHistoryColumns) {
    std::visit([&](auto member) { line[std::string(column.name)] = record.*member; }, column.member);
  }
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<HistoryRecord> RecordFromJson(std::string_view line) {
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  HistoryRecord record;
  for (const HistoryColumn& column : kHistoryColumns) {
    const auto found = object.find(column.name);
    if (found == object.end()) return std::nullopt;
    bool fits = true;
    std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), int64_t HistoryRecord::*>) {
            fits = found->is_number_integer();
            if (fits) record.*member = found->template get<int64_t>();
          } else {
            fits = found->is_string();
            if (fits) record.*member = found->template get<std::string>();
          }
        },
        column.member);
    if (!fits) return std::nullopt;
  }
  if (record.recordId.empty()) return std::nullopt;
  return record;
}

}  // namespace isp
