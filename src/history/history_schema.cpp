// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_schema.h"

#include <array>

namespace isp {
namespace {

// Times are UTC text of one fixed width, so they sort and compare as text on
// both dialects. The serial number is text: leading zeros are part of it.
constexpr std::string_view kHistoryTable = R"sql(
CREATE TABLE history (
  record_id TEXT PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  duration_ms BIGINT NOT NULL,
  station TEXT NOT NULL,
  port TEXT NOT NULL,
  tool_version TEXT NOT NULL,
  user_name TEXT NOT NULL,
  mode TEXT NOT NULL,
  check_only BIGINT NOT NULL,
  package_index BIGINT NOT NULL,
  package_type BIGINT NOT NULL,
  package_version TEXT NOT NULL,
  package_date TEXT NOT NULL,
  package_description TEXT NOT NULL,
  package_language TEXT NOT NULL,
  image_sha256 TEXT NOT NULL,
  device_type BIGINT NOT NULL,
  hardware_type BIGINT NOT NULL,
  module_version TEXT NOT NULL,
  version_before TEXT NOT NULL,
  serial_number TEXT NOT NULL,
  region TEXT NOT NULL,
  option_registers_written BIGINT NOT NULL,
  exit_code BIGINT NOT NULL,
  result TEXT NOT NULL,
  result_meaning TEXT NOT NULL,
  failed_step TEXT NOT NULL,
  waited_for TEXT NOT NULL,
  write_passes BIGINT NOT NULL,
  compare_restarts BIGINT NOT NULL,
  entry_retries BIGINT NOT NULL
);
CREATE INDEX history_serial ON history (serial_number, ended_at);
CREATE INDEX history_ended ON history (ended_at);
CREATE INDEX history_type ON history (device_type, ended_at)
)sql";

// The station's records its factory server has not yet taken.
constexpr std::string_view kOutbox = R"sql(
CREATE TABLE unsent (record_id TEXT PRIMARY KEY REFERENCES history (record_id))
)sql";

constexpr std::array<SchemaStep, 2> kSteps = {{
    {1, "the history table", kHistoryTable, kHistoryTable},
    {2, "the table of records not yet sent", kOutbox, {}},
}};

}  // namespace

std::span<const SchemaStep> HistorySchemaSteps() { return kSteps; }

int HistorySchemaVersion() { return kSteps.back().version; }

std::string_view StepSql(const SchemaStep& step, SqlDialect dialect) {
  return dialect == SqlDialect::Sqlite ? step.sqlite : step.postgres;
}

}  // namespace isp
