// SPDX-License-Identifier: GPL-2.0-or-later
// The station's SQLite history: records kept and listed with filters, a record
// kept once, and the files and folders it refuses, each with a clear reason.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "history/history_filter.h"
#include "history/history_schema.h"
#include "history/station_history.h"
#include "held_history_lock.h"
#include "history_fixtures.h"
#include "history/linux/sqlite_history_store.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

std::vector<HistoryRecord> Listed(HistoryStore& store, const HistoryFilter& filter = {}) {
  std::vector<HistoryRecord> records;
  const StoreResult listed = store.List(filter, [&](const HistoryRecord& r) { records.push_back(r); });
  EXPECT_TRUE(listed.ok) << listed.error;
  return records;
}

class SqliteStore : public ::testing::Test {
 protected:
  std::unique_ptr<SqliteHistoryStore> Open(SqliteHistoryOptions options = {}) {
    std::string error;
    auto store = SqliteHistoryStore::Open(path, options, error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }
  std::string OpenError(SqliteHistoryOptions options = {}) {
    std::string error;
    EXPECT_EQ(SqliteHistoryStore::Open(path, options, error), nullptr);
    return error;
  }

  TempDir temp;
  std::filesystem::path folder = temp.path() / "state" / "isp";
  std::filesystem::path path = folder / "history.sqlite3";
};

TEST_F(SqliteStore, KeepsEveryFieldAndListsNewestFirst) {
  auto store = Open();
  for (int n : {5, 9, 7}) ASSERT_TRUE(store->Record(SampleRecord(n)).ok);
  const std::vector<HistoryRecord> records = Listed(*store);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].recordId, SampleRecord(9).recordId);
  EXPECT_EQ(records[2].recordId, SampleRecord(5).recordId);
  const HistoryRecord expected = SampleRecord(7);
  const HistoryRecord& got = records[1];
  EXPECT_EQ(got.serialNumber, expected.serialNumber);
  EXPECT_EQ(got.packageDescription, expected.packageDescription);
  EXPECT_EQ(got.exitCode, expected.exitCode);
  EXPECT_EQ(got.durationMs, expected.durationMs);
  EXPECT_EQ(got.failedStep, expected.failedStep);
  // The folder is the owner's alone, the file too.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(SqliteStore, ARecordSentTwiceIsKeptOnce) {
  auto store = Open();
  ASSERT_TRUE(store->Record(SampleRecord(1)).ok);
  ASSERT_TRUE(store->Record(SampleRecord(1)).ok);
  EXPECT_EQ(Listed(*store).size(), 1u);
}

TEST_F(SqliteStore, TenThousandRecordsListedWithEachFilter) {
  auto store = Open();
  for (int n = 0; n < 10'000; ++n) ASSERT_TRUE(store->Record(SampleRecord(n, 1 + n / 4000)).ok) << n;
  struct Case {
    const char* what;
    HistoryFilter filter;
    std::function<bool(const HistoryRecord&)> expected;
  };
  const std::vector<Case> cases = {
      {"serial", {.serial = "0046271840"}, [](const HistoryRecord& r) { return r.serialNumber == "0046271840"; }},
      {"type", {.deviceType = 54}, [](const HistoryRecord& r) { return r.deviceType == 54; }},
      {"port", {.port = "COM3"}, [](const HistoryRecord& r) { return r.port == "COM3"; }},
      {"result same", {.result = "same"}, [](const HistoryRecord& r) { return r.result == "same"; }},
      {"since", {.since = ParseHistoryDate("2027-01-02")},
       [](const HistoryRecord& r) { return r.endedAt >= "2027-01-02"; }},
      {"until", {.until = ParseHistoryDateEnd("2027-01-01")},
       [](const HistoryRecord& r) { return r.endedAt < "2027-01-02"; }},
      {"all together",
       {.deviceType = 53, .port = "COM1", .since = ParseHistoryDate("2027-01-01T01:00"), .result = "ok"},
       [](const HistoryRecord& r) {
         return r.deviceType == 53 && r.port == "COM1" && r.endedAt >= "2027-01-01T01:00" && r.result == "ok";
       }},
  };
  for (const Case& c : cases) {
    std::size_t wanted = 0;
    for (int n = 0; n < 10'000; ++n) wanted += c.expected(SampleRecord(n, 1 + n / 4000)) ? 1 : 0;
    const std::vector<HistoryRecord> records = Listed(*store, c.filter);
    EXPECT_EQ(records.size(), wanted) << c.what;
    EXPECT_GT(wanted, 0u) << c.what;
    for (const HistoryRecord& r : records) EXPECT_TRUE(c.expected(r)) << c.what << " " << r.recordId;
  }
  HistoryFilter limited;
  limited.limit = 5;
  EXPECT_EQ(Listed(*store, limited).size(), 5u);
}

TEST_F(SqliteStore, AFilterValueIsBoundNeverRead) {
  auto store = Open();
  ASSERT_TRUE(store->Record(SampleRecord(1)).ok);
  HistoryFilter hostile;
  hostile.port = "COM1' OR '1'='1";
  EXPECT_TRUE(Listed(*store, hostile).empty());
  hostile.port = "x'; DROP TABLE history; --";
  EXPECT_TRUE(Listed(*store, hostile).empty());
  EXPECT_EQ(Listed(*store).size(), 1u);
}

// The bad places a history can be: each refused with its reason, nothing
// outside touched.
TEST_F(SqliteStore, RefusesWhatIsNotItsOwnFile) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& file)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a file that is not SQLite",
       [](auto& f, auto& file) {
         std::filesystem::create_directories(f);
         ::chmod(f.c_str(), 0700);
         std::ofstream(file) << "isp.log lines, not a database\n" << std::string(4096, 'x');
       },
       "not an SQLite database"},
      {"a link planted in its place",
       [](auto& f, auto& file) {
         std::filesystem::create_directories(f);
         ::chmod(f.c_str(), 0700);
         std::filesystem::create_symlink(f.parent_path() / "elsewhere.sqlite3", file);
       },
       "link"},
      {"a folder that is a link",
       [](auto& f, auto&) {
         std::filesystem::create_directories(f.parent_path() / "real");
         std::filesystem::create_symlink(f.parent_path() / "real", f);
       },
       "is a link"},
  };
  for (const Case& c : cases) {
    TempDir place;
    const std::filesystem::path f = place.path() / "state" / "isp";
    const std::filesystem::path file = f / "history.sqlite3";
    c.prepare(f, file);
    std::string error;
    EXPECT_EQ(SqliteHistoryStore::Open(file, {}, error), nullptr) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(std::filesystem::exists(place.path() / "state" / "elsewhere.sqlite3")) << c.what;
  }
}

// Root writes into any folder: as root the open is tried by an unprivileged
// user in a child process.
TEST_F(SqliteStore, AReadOnlyFolderIsACleanRefusal) {
  std::filesystem::create_directories(folder);
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(folder.parent_path().c_str(), 0755);
  }
  ::chmod(folder.c_str(), 0500);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    std::string error;
    const bool refused = SqliteHistoryStore::Open(path, {}, error) == nullptr;
    (void)!::write(report[1], error.data(), error.size());
    ::_exit(refused ? 0 : 1);
  }
  ::close(report[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << error;
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  ::chmod(folder.c_str(), 0700);
}

// A folder made under a loose umask (the run log's, say) is closed to others
// before the history goes into it; one of another user is refused.
TEST_F(SqliteStore, AFolderOthersMayWriteIsClosedToThem) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  ASSERT_NE(Open(), nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  if (::geteuid() != 0) return;
  TempDir other;
  const std::filesystem::path theirs = other.path() / "isp";
  std::filesystem::create_directories(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_EQ(SqliteHistoryStore::Open(theirs / "history.sqlite3", {}, error), nullptr);
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

TEST_F(SqliteStore, ANewerSchemaIsRefusedAndAnOlderOneMigrated) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // A history of the first schema, as the first release made it.
  const std::string first = "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);" +
                            std::string(HistorySchemaSteps()[0].sqlite);
  ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  {
    auto store = Open();
    ASSERT_TRUE(store->RecordUnsent(SampleRecord(3)).ok);  // needs the second step's table
  }
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string error = OpenError();
  EXPECT_NE(error.find("newer release"), std::string::npos) << error;
}

// Another process holds the write lock far longer than a record may wait: the
// record gives up after its bounded wait with the reason, and a listing is not
// held up at all (the write-ahead log lets it read).
TEST_F(SqliteStore, ALockHeldByAnotherProcessCostsTheBoundedWaitOnly) {
  { auto store = Open(); ASSERT_TRUE(store->Record(SampleRecord(1)).ok); }
  HeldHistoryLock holder(path, "INSERT INTO schema_version VALUES (2)");
  ASSERT_TRUE(holder.Locked());
  SqliteHistoryOptions shortWait;
  shortWait.busyTimeoutMs = 300;
  auto store = Open(shortWait);
  const auto start = std::chrono::steady_clock::now();
  const StoreResult kept = store->Record(SampleRecord(2));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(kept.ok);
  EXPECT_NE(kept.error.find("locked by another process"), std::string::npos) << kept.error;
  EXPECT_LT(waited, std::chrono::seconds(10));  // bounded, not the holder's 30 s
  EXPECT_EQ(Listed(*store).size(), 1u);
  holder.Release();
  EXPECT_TRUE(store->Record(SampleRecord(2)).ok);
}

// Stations of one machine that start together all find the history new: each
// makes or finds it and keeps its record, none is told it is locked.
TEST_F(SqliteStore, StationsStartingTogetherOnANewHistoryAllKeepTheirRecords) {
  constexpr int kStations = 8;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove_all(folder);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> stations;
    for (int i = 0; i < kStations; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // all start at the same moment
        std::string error;
        auto store = SqliteHistoryStore::Open(path, {}, error);
        if (store == nullptr) {
          std::fprintf(stderr, "%s\n", error.c_str());
          ::_exit(2);
        }
        ::_exit(store->Record(SampleRecord(round * kStations + i + 1)).ok ? 0 : 3);
      }
      stations.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe wakes every station
    for (pid_t pid : stations) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "round " << round << ": a station could not " << (WEXITSTATUS(status) == 2 ? "open" : "record");
    }
    auto store = Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Listed(*store).size(), static_cast<std::size_t>(kStations)) << "round " << round;
  }
}

// With a server that cannot be reached the station's file is the queue.
TEST_F(SqliteStore, RecordsForAnUnreachableServerWaitOnTheStation) {
  auto store = Open();
  int attempts = 0;
  StationHistory history(store.get(), {}, [&attempts](std::string& error) -> std::unique_ptr<HistoryStore> {
    ++attempts;
    error = "the history server cannot be reached: connection refused";
    return nullptr;
  });
  EXPECT_NE(history.Keep(SampleRecord(1)).warning.find("1 record waits on this station"), std::string::npos);
  const std::string second = history.Keep(SampleRecord(2)).warning;
  EXPECT_NE(second.find("connection refused; 2 records wait"), std::string::npos) << second;
  EXPECT_EQ(attempts, 2);
  std::vector<std::string> unsent;
  ASSERT_TRUE(store->Unsent([&](const HistoryRecord& r) { unsent.push_back(r.recordId); }).ok);
  EXPECT_EQ(unsent, (std::vector<std::string>{SampleRecord(1).recordId, SampleRecord(2).recordId}));
  EXPECT_EQ(Listed(*store).size(), 2u);
}

TEST_F(SqliteStore, WithoutAStationHistoryTheWarningSaysWhy) {
  StationHistory history(nullptr, "the history x could not open: permission denied", {});
  const StationHistory::Kept kept = history.Keep(SampleRecord(1));
  EXPECT_FALSE(kept.somewhere);
  EXPECT_EQ(kept.warning, "the record of this cycle was not kept: the history x could not open: permission denied");
}

}  // namespace
}  // namespace isp::test
