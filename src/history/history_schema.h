// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The history's schema as a list of steps: step n brings a database from
// version n-1 to n. Each store runs the steps its database has not seen, in
// one transaction each, and notes the version in `schema_version`. A step is
// never changed once released; a change is a new step.

#include <span>
#include <string_view>

namespace isp {

enum class SqlDialect { Sqlite, Postgres };

struct SchemaStep {
  int version;
  std::string_view what;      // for messages: "the history table"
  std::string_view sqlite;    // statements separated by ';'
  std::string_view postgres;  // empty: nothing to do on this dialect
};

std::span<const SchemaStep> HistorySchemaSteps();

// The version after the last step.
int HistorySchemaVersion();

// The step's statements for `dialect`, one by one.
std::string_view StepSql(const SchemaStep& step, SqlDialect dialect);

}  // namespace isp
