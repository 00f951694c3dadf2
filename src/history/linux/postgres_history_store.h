// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A factory's history on a PostgreSQL server, through libpq. Every value is
// bound as a parameter; the connection's settings are given one by one from
// the parsed URL. A station's role needs only INSERT and SELECT on `history`
// and SELECT on `schema_version`: the schema is made or migrated only when
// the server lacks it (docs/history.md).

#include <memory>
#include <string>

#include "history/history_store.h"
#include "history/history_url.h"

struct pg_conn;

namespace isp {

// A record must never hold up a station for long: the connection and each
// statement are bounded.
inline constexpr int kServerConnectSeconds = 3;
inline constexpr int kServerStatementMs = 5000;

struct PostgresHistoryOptions {
  int connectTimeoutSeconds = kServerConnectSeconds;
  int statementTimeoutMs = kServerStatementMs;
  // Tests set this: a host that is not loopback is refused before any connect.
  bool loopbackOnly = false;
};

class PostgresHistoryStore : public HistoryStore {
 public:
  static std::unique_ptr<PostgresHistoryStore> Connect(const HistoryUrl& url, const PostgresHistoryOptions& options,
                                                       std::string& error);
  ~PostgresHistoryStore() override;
  PostgresHistoryStore(const PostgresHistoryStore&) = delete;
  PostgresHistoryStore& operator=(const PostgresHistoryStore&) = delete;

  StoreResult Record(const HistoryRecord& record) override;
  StoreResult List(const HistoryFilter& filter, const std::function<void(const HistoryRecord&)>& each) override;

 private:
  explicit PostgresHistoryStore(pg_conn* conn) : conn_(conn) {}
  StoreResult Migrate();
  StoreResult Failure(std::string_view doing) const;

  pg_conn* conn_;
};

}  // namespace isp
