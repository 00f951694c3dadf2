// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A station's history in one SQLite file (write-ahead log, so several `isp`
// processes of one machine record at once and a listing never waits for a
// writer). The file is opened without following a link planted in its place,
// in a folder only its owner may enter.

#include <filesystem>
#include <memory>
#include <string>

#include "history/history_store.h"

struct sqlite3;

namespace isp {

inline constexpr std::string_view kHistoryFileName = "history.sqlite3";
// How long a record waits for another process's write to end before it gives
// up with a warning: a run must not be held up by its history.
inline constexpr int kHistoryBusyMs = 2000;

struct SqliteHistoryOptions {
  int busyTimeoutMs = kHistoryBusyMs;
  bool create = true;  // false: a missing file is an error (a listing makes nothing)
};

class SqliteHistoryStore : public StationHistoryStore {
 public:
  // Opens (creating it and its folder where allowed) and brings its schema up
  // to date. On failure the store is null and `error` says why.
  static std::unique_ptr<SqliteHistoryStore> Open(const std::filesystem::path& path, const SqliteHistoryOptions& options,
                                                  std::string& error);
  ~SqliteHistoryStore() override;
  SqliteHistoryStore(const SqliteHistoryStore&) = delete;
  SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

  StoreResult Record(const HistoryRecord& record) override;
  StoreResult List(const HistoryFilter& filter, const std::function<void(const HistoryRecord&)>& each) override;
  StoreResult RecordUnsent(const HistoryRecord& record) override;
  StoreResult Unsent(const std::function<void(const HistoryRecord&)>& each) override;
  StoreResult MarkSent(const std::string& recordId) override;

 private:
  SqliteHistoryStore(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
  StoreResult Insert(const HistoryRecord& record, bool unsent);
  StoreResult Exec(std::string_view sql, std::string_view doing = "be read");
  StoreResult Prepare();  // the log mode and the schema of a new connection
  bool Busy() const;      // the last failure was another process's lock
  StoreResult Migrate();
  StoreResult Failure(int code, std::string_view doing) const;

  sqlite3* db_;
  std::filesystem::path path_;
};

// Makes `folder` (and missing parents) with mode 0700 and checks that it is a
// folder of this user, not a link. Empty when fine, else why not.
std::string PrepareHistoryFolder(const std::filesystem::path& folder);

}  // namespace isp
