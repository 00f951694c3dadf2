// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/linux/postgres_history_store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <vector>

#include "history/history_columns.h"
#include "history/history_query.h"
#include "history/history_schema.h"

namespace isp {
namespace {

// Any number will do, as long as every station takes the same one: it keeps
// stations that start together from migrating at once.
constexpr std::string_view kMigrationLock = "SELECT pg_advisory_xact_lock(7563018820453312)";

// SQLSTATE of a table that does not exist.
constexpr std::string_view kUndefinedTable = "42P01";

class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return result_; }
  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

 private:
  PGresult* result_;
};

// libpq's messages end in a line break and may run over several lines.
std::string FirstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (text.empty()) text = "no answer";
  return text;
}

std::string Text(const SqlValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, int64_t>) {
          return std::to_string(v);
        } else {
          return v;
        }
      },
      value);
}

PGresult* ExecBound(pg_conn* conn, const std::string& sql, const std::vector<SqlValue>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const SqlValue& value : values) texts.push_back(Text(value));
  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  return PQexecParams(conn, sql.c_str(), static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr,
                      nullptr, 0);
}

HistoryRecord ReadRow(PGresult* result, int row) {
  HistoryRecord record;
  int i = 0;
  for (const HistoryColumn& column : kHistoryColumns) {
    const char* text = PQgetvalue(result, row, i++);
    std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), int64_t HistoryRecord::*>) {
            record.*member = std::strtoll(text, nullptr, 10);
          } else {
            record.*member = text;
          }
        },
        column.member);
  }
  return record;
}

}  // namespace

std::unique_ptr<PostgresHistoryStore> PostgresHistoryStore::Connect(const HistoryUrl& url,
                                                                    const PostgresHistoryOptions& options,
                                                                    std::string& error) {
  if (options.loopbackOnly && !IsLoopbackHost(url.host)) {
    error = "the history server " + url.host + " is not a loopback address; this run may only reach 127.0.0.0/8";
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> settings = {
      {"host", url.host},
      {"connect_timeout", std::to_string(options.connectTimeoutSeconds)},
      {"application_name", "isp"},
      {"options", "-c statement_timeout=" + std::to_string(options.statementTimeoutMs)},
      // Looking for Kerberos credentials first costs every run's connection
      // time; a factory that uses them says gssencmode=prefer in its URL.
      {"gssencmode", "disable"},
  };
  if (!url.port.empty()) settings.emplace_back("port", url.port);
  if (!url.user.empty()) settings.emplace_back("user", url.user);
  if (url.hasPassword) settings.emplace_back("password", url.password);
  if (!url.database.empty()) settings.emplace_back("dbname", url.database);
  for (const auto& [key, value] : url.settings) {
    if (key == "connect_timeout") continue;  // the tool's bound stands
    settings.emplace_back(key, value);
  }
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : settings) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  pg_conn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  // The server's notices ("already exists, skipping") would land on standard
  // error, where a run that goes well writes nothing.
  if (conn != nullptr) PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  std::unique_ptr<PostgresHistoryStore> store(new PostgresHistoryStore(conn));
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    error = "the history server cannot be reached: " + FirstLine(conn != nullptr ? PQerrorMessage(conn) : nullptr);
    return nullptr;
  }
  if (StoreResult ready = store->Migrate(); !ready.ok) {
    error = ready.error;
    return nullptr;
  }
  return store;
}

PostgresHistoryStore::~PostgresHistoryStore() { PQfinish(conn_); }

StoreResult PostgresHistoryStore::Failure(std::string_view doing) const {
  return StoreResult::Fail("the history server could not " + std::string(doing) + ": " +
                           FirstLine(PQerrorMessage(conn_)));
}

StoreResult PostgresHistoryStore::Migrate() {
  // One round trip: the version, or the error that the table is missing.
  const auto version = [this]() -> std::optional<int> {
    Result current(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (current.Ok() && PQntuples(current.get()) == 1) return std::atoi(PQgetvalue(current.get(), 0, 0));
    const char* state = PQresultErrorField(current.get(), PG_DIAG_SQLSTATE);
    if (state != nullptr && std::string_view(state) == kUndefinedTable) return 0;
    return std::nullopt;
  };
  std::optional<int> found = version();
  if (!found) return Failure("be read");
  if (*found > HistorySchemaVersion()) {
    return StoreResult::Fail("the history server's schema " + std::to_string(*found) +
                             " was made by a newer release of the tool");
  }
  // Up to date: a station's role, which may not create tables, goes no further.
  if (*found == HistorySchemaVersion()) return {};
  Result begin(PQexec(conn_, "BEGIN"));
  if (!begin.Ok()) return Failure("begin the schema");
  const auto rollback = [this](StoreResult why) {
    Result undo(PQexec(conn_, "ROLLBACK"));
    return why;
  };
  Result lock(PQexec(conn_, kMigrationLock.data()));
  if (!lock.Ok()) return rollback(Failure("begin the schema"));
  Result table(PQexec(conn_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
  if (!table.Ok()) return rollback(Failure("make its schema (a station's role may not: docs/history.md)"));
  found = version();
  if (!found) return rollback(Failure("be read"));
  for (const SchemaStep& step : HistorySchemaSteps()) {
    if (step.version <= *found) continue;
    const std::string_view sql = StepSql(step, SqlDialect::Postgres);
    if (!sql.empty()) {
      Result done(PQexec(conn_, std::string(sql).c_str()));
      if (!done.Ok()) return rollback(Failure("take " + std::string(step.what)));
    }
    Result noted(ExecBound(conn_, "INSERT INTO schema_version (version) VALUES ($1)", {int64_t{step.version}}));
    if (!noted.Ok()) return rollback(Failure("note its schema version"));
  }
  Result commit(PQexec(conn_, "COMMIT"));
  if (!commit.Ok()) return Failure("make its schema");
  return {};
}

StoreResult PostgresHistoryStore::Record(const HistoryRecord& record) {
  Result insert(ExecBound(conn_, InsertSql(SqlDialect::Postgres), RecordValues(record)));
  if (!insert.Ok()) return Failure("take the record");
  return {};
}

StoreResult PostgresHistoryStore::List(const HistoryFilter& filter,
                                       const std::function<void(const HistoryRecord&)>& each) {
  const HistoryQuery query = BuildListQuery(filter, SqlDialect::Postgres);
  Result select(ExecBound(conn_, query.sql, query.values));
  if (!select.Ok()) return Failure("list its records");
  const int rows = PQntuples(select.get());
  for (int row = 0; row < rows; ++row) each(ReadRow(select.get(), row));
  return {};
}

}  // namespace isp
