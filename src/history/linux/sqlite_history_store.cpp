// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/linux/sqlite_history_store.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "history/history_columns.h"
#include "history/history_query.h"
#include "history/history_schema.h"

namespace isp {
namespace {

constexpr std::uintmax_t kCheckpointLogBytes = 4 * 1024 * 1024;
// Between two tries of a new connection that met another's change of mode.
constexpr auto kBusyRetry = std::chrono::milliseconds(5);

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Code() const { return code_; }
  sqlite3_stmt* get() const { return stmt_; }

  int Bind(const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      const int code = std::visit(
          [&](const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, int64_t>) {
              return sqlite3_bind_int64(stmt_, n, value);
            } else {
              return sqlite3_bind_text(stmt_, n, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            }
          },
          values[i]);
      if (code != SQLITE_OK) return code;
    }
    return SQLITE_OK;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

HistoryRecord ReadRow(sqlite3_stmt* stmt) {
  HistoryRecord record;
  int i = 0;
  for (const HistoryColumn& column : kHistoryColumns) {
    std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), int64_t HistoryRecord::*>) {
            record.*member = sqlite3_column_int64(stmt, i);
          } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            record.*member = text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                                             : std::string();
          }
        },
        column.member);
    ++i;
  }
  return record;
}

std::string Why(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "it is locked by another process";
    case SQLITE_NOTADB: return "it is not an SQLite database";
    case SQLITE_CORRUPT: return "it is damaged";
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_READONLY: return "it cannot be written (a read-only file or folder)";
    case SQLITE_CANTOPEN: return "it cannot be opened (a missing or read-only folder, or a link in its place)";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "permission denied";
    case SQLITE_IOERR: return "a read or write of the disk failed";
    default: return sqlite3_errstr(code);
  }
}

}  // namespace

std::string PrepareHistoryFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
    if (folder.has_parent_path() && folder.parent_path() != folder) {
      const std::string parent = PrepareHistoryFolder(folder.parent_path());
      if (!parent.empty()) return parent;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot make the folder " + folder.string() + ": " + std::strerror(errno);
    }
    return {};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return "cannot look at " + folder.string() + ": " + std::strerror(errno);
  if (S_ISLNK(info.st_mode)) {
    // Parents of the state folder may well be links (a home on another disk);
    // the caller checks the history's own folder with OwnFolder below.
    return {};
  }
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  return {};
}

namespace {

// The history's own folder: a real folder of this user that nobody else may
// write, so no one can plant a file or link in it. One the run log made
// under a loose umask is closed to others here.
std::string OwnFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      struct stat info {};
      const bool link = ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
      return folder.string() + (link ? " is a link, not a folder" : " is not a folder");
    }
    return "cannot open the folder " + folder.string() + ": " + std::strerror(errno);
  }
  struct stat info {};
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = "cannot look at " + folder.string() + ": " + std::strerror(errno);
  } else if (info.st_uid != ::geteuid()) {
    problem = folder.string() + " belongs to another user";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(fd, 0700) != 0) {
    problem = folder.string() + " may be written by others and cannot be closed to them: " + std::strerror(errno);
  }
  ::close(fd);
  return problem;
}

}  // namespace

std::unique_ptr<SqliteHistoryStore> SqliteHistoryStore::Open(const std::filesystem::path& path,
                                                             const SqliteHistoryOptions& options, std::string& error) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  if (!options.create && !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    error = "there is no history at " + path.string() + " yet";
    return nullptr;
  }
  if (options.create) {
    error = PrepareHistoryFolder(folder);
    if (!error.empty()) return nullptr;
  }
  error = OwnFolder(folder);
  if (!error.empty()) return nullptr;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                    SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::unique_ptr<SqliteHistoryStore> store(new SqliteHistoryStore(db, path));
  if (code != SQLITE_OK) {
    error = store->Failure(code, "open").error;
    return nullptr;
  }
  ::chmod(path.c_str(), 0600);
  sqlite3_extended_result_codes(db, 0);
  // Closing would checkpoint the log into the file and wait for the disk,
  // for every run: the log is kept instead, and folded in as it grows.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, options.busyTimeoutMs);
  // Stations that start together on a new file meet while one of them turns
  // it to the write-ahead log, which SQLite answers with "busy" at once rather
  // than through the busy wait: they try again within the same bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busyTimeoutMs);
  StoreResult ready = store->Prepare();
  while (!ready.ok && store->Busy() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kBusyRetry);
    ready = store->Prepare();
  }
  if (!ready.ok) {
    error = ready.error;
    return nullptr;
  }
  return store;
}

SqliteHistoryStore::~SqliteHistoryStore() {
  // The log is folded into the file once it has grown past a few MiB: one
  // run in a few hundred waits for the disk, not every one.
  std::error_code ec;
  const auto logBytes = std::filesystem::file_size(path_.string() + "-wal", ec);
  if (!ec && logBytes > kCheckpointLogBytes) Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close_v2(db_);
}

StoreResult SqliteHistoryStore::Failure(int code, std::string_view doing) const {
  return StoreResult::Fail("the history " + path_.string() + " could not " + std::string(doing) + ": " + Why(code));
}

StoreResult SqliteHistoryStore::Exec(std::string_view sql, std::string_view doing) {
  Statement statement(db_, sql);
  if (statement.Code() != SQLITE_OK) return Failure(statement.Code(), doing);
  int code = SQLITE_ROW;
  while (code == SQLITE_ROW) code = sqlite3_step(statement.get());
  if (code != SQLITE_DONE) return Failure(code, doing);
  return {};
}

StoreResult SqliteHistoryStore::Prepare() {
  StoreResult ready = Exec("PRAGMA journal_mode=WAL");
  if (ready.ok) ready = Exec("PRAGMA synchronous=NORMAL");
  if (ready.ok) ready = Migrate();
  return ready;
}

bool SqliteHistoryStore::Busy() const {
  const int code = sqlite3_errcode(db_);
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

StoreResult SqliteHistoryStore::Migrate() {
  if (StoreResult r = Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"); !r.ok) return r;
  {
    // Up to date: nothing to write, so a listing never waits for a writer.
    Statement current(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
    if (current.Code() == SQLITE_OK && sqlite3_step(current.get()) == SQLITE_ROW &&
        sqlite3_column_int(current.get(), 0) == HistorySchemaVersion()) {
      return {};
    }
  }
  for (const SchemaStep& step : HistorySchemaSteps()) {
    // Each step in a write transaction of its own, the version read again
    // inside it: two processes that start together run it once.
    if (StoreResult r = Exec("BEGIN IMMEDIATE", "be prepared"); !r.ok) return r;
    Statement current(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
    int version = 0;
    if (current.Code() == SQLITE_OK && sqlite3_step(current.get()) == SQLITE_ROW) {
      version = sqlite3_column_int(current.get(), 0);
    }
    StoreResult done;
    if (version < step.version) {
      // sqlite3_exec runs the step's statements one after the other.
      const std::string sql(StepSql(step, SqlDialect::Sqlite));
      const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
      if (code != SQLITE_OK) done = Failure(code, "take " + std::string(step.what));
      if (done.ok) done = Exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(step.version) + ")");
    }
    if (!done.ok) {
      Exec("ROLLBACK");
      return done;
    }
    if (StoreResult r = Exec("COMMIT"); !r.ok) return r;
    if (version > HistorySchemaVersion()) {
      return StoreResult::Fail("the history " + path_.string() + " was made by a newer release of the tool (schema " +
                               std::to_string(version) + ")");
    }
  }
  return {};
}

StoreResult SqliteHistoryStore::Insert(const HistoryRecord& record, bool unsent) {
  if (StoreResult r = Exec("BEGIN IMMEDIATE", "take the record"); !r.ok) return r;
  StoreResult result;
  {
    Statement insert(db_, InsertSql(SqlDialect::Sqlite));
    int code = insert.Code();
    if (code == SQLITE_OK) code = insert.Bind(RecordValues(record));
    if (code == SQLITE_OK) code = sqlite3_step(insert.get());
    if (code != SQLITE_DONE) result = Failure(code, "take the record");
  }
  if (result.ok && unsent) {
    Statement mark(db_, "INSERT INTO unsent (record_id) VALUES (?1) ON CONFLICT DO NOTHING");
    int code = mark.Code();
    if (code == SQLITE_OK) code = mark.Bind({record.recordId});
    if (code == SQLITE_OK) code = sqlite3_step(mark.get());
    if (code != SQLITE_DONE) result = Failure(code, "note the record as unsent");
  }
  if (!result.ok) {
    Exec("ROLLBACK");
    return result;
  }
  return Exec("COMMIT", "take the record");
}

StoreResult SqliteHistoryStore::Record(const HistoryRecord& record) { return Insert(record, false); }

StoreResult SqliteHistoryStore::RecordUnsent(const HistoryRecord& record) { return Insert(record, true); }

StoreResult SqliteHistoryStore::List(const HistoryFilter& filter,
                                     const std::function<void(const HistoryRecord&)>& each) {
  const HistoryQuery query = BuildListQuery(filter, SqlDialect::Sqlite);
  Statement select(db_, query.sql);
  int code = select.Code();
  if (code == SQLITE_OK) code = select.Bind(query.values);
  if (code != SQLITE_OK) return Failure(code, "be read");
  while ((code = sqlite3_step(select.get())) == SQLITE_ROW) each(ReadRow(select.get()));
  if (code != SQLITE_DONE) return Failure(code, "be read");
  return {};
}

StoreResult SqliteHistoryStore::Unsent(const std::function<void(const HistoryRecord&)>& each) {
  Statement select(db_, "SELECT " + HistoryColumnList() +
                            " FROM history WHERE record_id IN (SELECT record_id FROM unsent) ORDER BY ended_at, record_id");
  if (select.Code() != SQLITE_OK) return Failure(select.Code(), "be read");
  int code = SQLITE_OK;
  std::vector<HistoryRecord> records;
  while ((code = sqlite3_step(select.get())) == SQLITE_ROW) records.push_back(ReadRow(select.get()));
  if (code != SQLITE_DONE) return Failure(code, "be read");
  // Handed on after the read ends, so `each` may write to this store.
  for (const HistoryRecord& record : records) each(record);
  return {};
}

StoreResult SqliteHistoryStore::MarkSent(const std::string& recordId) {
  Statement remove(db_, "DELETE FROM unsent WHERE record_id = ?1");
  int code = remove.Code();
  if (code == SQLITE_OK) code = remove.Bind({recordId});
  if (code == SQLITE_OK) code = sqlite3_step(remove.get());
  if (code != SQLITE_DONE) return Failure(code, "note the record as sent");
  return {};
}

}  // namespace isp
