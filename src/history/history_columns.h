// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The record's columns as one table: the stores bind and read them by it, the
// listing prints them by it, so a column is added in one place (and in a
// schema step).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "history/history_record.h"

namespace isp {

struct HistoryColumn {
  std::string_view name;  // the column's SQL name, also the JSON key and the CSV heading
  std::variant<int64_t HistoryRecord::*, std::string HistoryRecord::*> member;
};

inline constexpr std::array<HistoryColumn, 32> kHistoryColumns = {{
    {"record_id", &HistoryRecord::recordId},
    {"started_at", &HistoryRecord::startedAt},
    {"ended_at", &HistoryRecord::endedAt},
    {"duration_ms", &HistoryRecord::durationMs},
    {"station", &HistoryRecord::station},
    {"port", &HistoryRecord::port},
    {"tool_version", &HistoryRecord::toolVersion},
    {"user_name", &HistoryRecord::userName},
    {"mode", &HistoryRecord::mode},
    {"check_only", &HistoryRecord::checkOnly},
    {"package_index", &HistoryRecord::packageIndex},
    {"package_type", &HistoryRecord::packageType},
    {"package_version", &HistoryRecord::packageVersion},
    {"package_date", &HistoryRecord::packageDate},
    {"package_description", &HistoryRecord::packageDescription},
    {"package_language", &HistoryRecord::packageLanguage},
    {"image_sha256", &HistoryRecord::imageSha256},
    {"device_type", &HistoryRecord::deviceType},
    {"hardware_type", &HistoryRecord::hardwareType},
    {"module_version", &HistoryRecord::moduleVersion},
    {"version_before", &HistoryRecord::versionBefore},
    {"serial_number", &HistoryRecord::serialNumber},
    {"region", &HistoryRecord::region},
    {"option_registers_written", &HistoryRecord::optionRegistersWritten},
    {"exit_code", &HistoryRecord::exitCode},
    {"result", &HistoryRecord::result},
    {"result_meaning", &HistoryRecord::resultMeaning},
    {"failed_step", &HistoryRecord::failedStep},
    {"waited_for", &HistoryRecord::waitedFor},
    {"write_passes", &HistoryRecord::writePasses},
    {"compare_restarts", &HistoryRecord::compareRestarts},
    {"entry_retries", &HistoryRecord::entryRetries},
}};

// "record_id, started_at, ..." in table order.
std::string HistoryColumnList();

}  // namespace isp
