// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where a run's history lives: the station's SQLite file in the state folder
// and, with ISP_HISTORY_URL or --history-url, the factory's server.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "history/history_url.h"
#include "history/station_history.h"
#include "history/linux/postgres_history_store.h"
#include "history/linux/sqlite_history_store.h"

namespace isp {

// Tests set it to 1: a history server that is not on loopback is refused
// before any connection is tried.
inline constexpr std::string_view kLoopbackOnlyVariable = "ISP_HISTORY_LOOPBACK_ONLY";
// Milliseconds a record waits for another process's write (default 2000).
inline constexpr std::string_view kBusyVariable = "ISP_HISTORY_BUSY_MS";

struct HistoryPlace {
  std::filesystem::path file;           // the station's history; empty without a state folder
  std::optional<HistoryUrl> server;     // the factory's server
  std::string serverText;               // its URL as given (never shown unmasked)
  std::string warning;                  // a URL from the environment that was refused
  SqliteHistoryOptions stationOptions;
  PostgresHistoryOptions serverOptions;
};

// `urlOption`: --history-url's value, or null. A refused URL of the option is
// an error the caller reports (`error`); one of the environment only a warning.
HistoryPlace ResolveHistoryPlace(const std::filesystem::path& stateFolder, const char* urlOption,
                                 std::string& error);

ServerConnector ConnectorFor(const HistoryPlace& place);

// The station's history for a run: opened at the first record, so a run that
// reaches no device never touches the file; warnings go to `warnings`.
class RunHistory {
 public:
  RunHistory(HistoryPlace place, std::ostream& warnings);
  ~RunHistory();
  void Keep(const HistoryRecord& record);

 private:
  HistoryPlace place_;
  std::ostream& warnings_;
  std::unique_ptr<SqliteHistoryStore> station_;
  std::unique_ptr<StationHistory> history_;
};

// A fresh record id: 128 random bits as 32 hex digits.
std::string NewRecordId();

// The host name and the user, as a record names them.
std::string StationName();
std::string UserName();

}  // namespace isp
