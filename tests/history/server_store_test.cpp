// SPDX-License-Identifier: GPL-2.0-or-later
// A factory's history on a real PostgreSQL server of the system's package
// (one for the whole program, on 127.0.0.1): the schema made by the tool, a
// station's role that may only insert and select, logins refused, and the
// records a station kept while the server was away arriving once it is back.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "history/history_schema.h"
#include "history/history_url.h"
#include "history/station_history.h"
#include "history_fixtures.h"
#include "history/linux/postgres_history_store.h"
#include "history/linux/sqlite_history_store.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

PostgresHistoryOptions TestOptions() {
  PostgresHistoryOptions options;
  options.loopbackOnly = true;
  return options;
}

std::unique_ptr<PostgresHistoryStore> Connect(const std::string& text, std::string& error) {
  const HistoryUrlParse parse = ParseHistoryUrl(text);
  EXPECT_TRUE(parse.url) << parse.error;
  if (!parse.url) return nullptr;
  return PostgresHistoryStore::Connect(*parse.url, TestOptions(), error);
}

std::vector<std::string> ListedIds(HistoryStore& store, const HistoryFilter& filter = {}) {
  std::vector<std::string> ids;
  const StoreResult listed = store.List(filter, [&](const HistoryRecord& r) { ids.push_back(r.recordId); });
  EXPECT_TRUE(listed.ok) << listed.error;
  return ids;
}

class ServerStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ISP_NEED_SERVER();
    database = SharedServer().NewDatabase();
  }
  std::string database;
};

TEST_F(ServerStore, TheToolMakesTheSchemaAndKeepsARecordOnce) {
  std::string error;
  auto store = Connect(SharedServer().OwnerUrl(database), error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(SharedServer().Sql("SELECT max(version) FROM schema_version", database),
            std::to_string(HistorySchemaVersion()));
  ASSERT_TRUE(store->Record(SampleRecord(4)).ok);
  ASSERT_TRUE(store->Record(SampleRecord(4)).ok);
  ASSERT_TRUE(store->Record(SampleRecord(8)).ok);
  EXPECT_EQ(ListedIds(*store), (std::vector<std::string>{SampleRecord(8).recordId, SampleRecord(4).recordId}));
  std::vector<HistoryRecord> got;
  ASSERT_TRUE(store->List({.serial = SampleRecord(4).serialNumber}, [&](const HistoryRecord& r) { got.push_back(r); }).ok);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].packageDescription, SampleRecord(4).packageDescription);
  EXPECT_EQ(got[0].exitCode, SampleRecord(4).exitCode);
  // A second connection finds the schema in place and changes nothing.
  auto again = Connect(SharedServer().OwnerUrl(database), error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(SharedServer().Sql("SELECT count(*) FROM schema_version", database),
            std::to_string(HistorySchemaSteps().size()));
}

// The role docs/history.md gives a station: it records and lists, and can
// neither change nor remove a record, nor make the schema itself.
TEST_F(ServerStore, AStationRoleMayInsertAndSelectOnly) {
  const std::string role = "station_" + database;
  ASSERT_EQ(SharedServer().Sql("CREATE ROLE " + role + " LOGIN PASSWORD 'station-pw'"), "");
  std::string error;
  // Before the schema exists the station cannot make it: a clear refusal.
  auto early = Connect(SharedServer().Url(role, "station-pw", database), error);
  EXPECT_EQ(early, nullptr);
  EXPECT_NE(error.find("could not make its schema"), std::string::npos) << error;
  EXPECT_EQ(error.find("station-pw"), std::string::npos);
  ASSERT_NE(Connect(SharedServer().OwnerUrl(database), error), nullptr) << error;
  const std::string grants = "REVOKE CREATE ON SCHEMA public FROM PUBLIC; GRANT USAGE ON SCHEMA public TO " + role +
                             "; GRANT SELECT ON schema_version TO " + role + "; GRANT SELECT, INSERT ON history TO " +
                             role;
  ASSERT_EQ(SharedServer().Sql(grants, database), "");
  auto station = Connect(SharedServer().Url(role, "station-pw", database), error);
  ASSERT_NE(station, nullptr) << error;
  ASSERT_TRUE(station->Record(SampleRecord(1)).ok);
  ASSERT_TRUE(station->Record(SampleRecord(1)).ok);  // sent again: no update needed
  EXPECT_EQ(ListedIds(*station).size(), 1u);
  // What the role may not do, asked with its own login.
  const std::string asStation = "host=127.0.0.1 port=" + std::to_string(SharedServer().Port()) + " dbname=" + database +
                                " user=" + role + " password=station-pw";
  PGconn* conn = PQconnectdb(asStation.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
  for (const char* forbidden : {"DELETE FROM history", "UPDATE history SET result = 'ok'", "DROP TABLE history",
                                "CREATE TABLE other (x int)"}) {
    PGresult* result = PQexec(conn, forbidden);
    EXPECT_EQ(PQresultStatus(result), PGRES_FATAL_ERROR) << forbidden;
    PQclear(result);
  }
  PQfinish(conn);
}

TEST_F(ServerStore, ARefusedLoginSaysSoAndNeverShowsThePassword) {
  std::string error;
  auto store = Connect(SharedServer().Url(PostgresServer::kOwner, "wrong-Pa55", database), error);
  EXPECT_EQ(store, nullptr);
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong-Pa55"), std::string::npos) << error;
}

// A host that is not loopback is refused before anything is sent; the name
// below could never be reached anyway (.invalid names nothing).
TEST_F(ServerStore, AHostThatIsNotLoopbackIsRefusedWithoutAConnection) {
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  auto store = Connect("postgresql://owner:pw@factory-db.invalid:5432/isp", error);
  EXPECT_EQ(store, nullptr);
  EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The server goes away with records on the way and comes back: what the
// station kept arrives, each record once, in the order of the cycles.
TEST_F(ServerStore, RecordsKeptWhileTheServerWasAwayArriveOnceWhenItIsBack) {
  TempDir temp;
  std::string error;
  auto station = SqliteHistoryStore::Open(temp.path() / "isp" / "history.sqlite3", {}, error);
  ASSERT_NE(station, nullptr) << error;
  const std::string url = SharedServer().OwnerUrl(database);
  StationHistory history(station.get(), {}, [&url](std::string& why) -> std::unique_ptr<HistoryStore> {
    return Connect(url, why);
  });
  EXPECT_EQ(history.Keep(SampleRecord(1)).warning, "");
  SharedServer().Stop();
  const std::string away = history.Keep(SampleRecord(2)).warning;
  const std::string still = history.Keep(SampleRecord(3)).warning;
  ASSERT_TRUE(SharedServer().Start()) << SharedServer().Error();
  EXPECT_NE(away.find("cannot be reached"), std::string::npos) << away;
  EXPECT_NE(away.find("1 record waits"), std::string::npos) << away;
  EXPECT_NE(still.find("2 records wait"), std::string::npos) << still;
  EXPECT_EQ(history.Keep(SampleRecord(4)).warning, "");
  auto server = Connect(url, error);
  ASSERT_NE(server, nullptr) << error;
  EXPECT_EQ(ListedIds(*server), (std::vector<std::string>{SampleRecord(4).recordId, SampleRecord(3).recordId,
                                                          SampleRecord(2).recordId, SampleRecord(1).recordId}));
  std::size_t unsent = 0;
  ASSERT_TRUE(station->Unsent([&unsent](const HistoryRecord&) { ++unsent; }).ok);
  EXPECT_EQ(unsent, 0u);
  // The station keeps its own copy of every record too.
  std::size_t local = 0;
  ASSERT_TRUE(station->List({}, [&local](const HistoryRecord&) { ++local; }).ok);
  EXPECT_EQ(local, 4u);
}

// Stations that start together on a fresh server: one makes the schema, the
// others wait for it and find it made; every one then records.
TEST_F(ServerStore, StationsStartingTogetherMakeTheSchemaOnce) {
  constexpr int kStations = 6;
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> stations;
  for (int i = 0; i < kStations; ++i) {
    stations.emplace_back([&, i] {
      auto store = Connect(SharedServer().OwnerUrl(database), errors[i]);
      if (store != nullptr && !store->Record(SampleRecord(i)).ok) errors[i] = "not recorded";
      if (store == nullptr && errors[i].empty()) errors[i] = "no store";
    });
  }
  for (std::thread& t : stations) t.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(SharedServer().Sql("SELECT count(*) FROM schema_version", database),
            std::to_string(HistorySchemaSteps().size()));
  EXPECT_EQ(SharedServer().Sql("SELECT count(*) FROM history", database), std::to_string(kStations));
}

TEST_F(ServerStore, TheServerListsWithTheSameFiltersAsTheStation) {
  TempDir temp;
  std::string error;
  auto station = SqliteHistoryStore::Open(temp.path() / "isp" / "history.sqlite3", {}, error);
  ASSERT_NE(station, nullptr) << error;
  auto server = Connect(SharedServer().OwnerUrl(database), error);
  ASSERT_NE(server, nullptr) << error;
  for (int n = 0; n < 300; ++n) {
    ASSERT_TRUE(station->Record(SampleRecord(n * 37, 1 + n % 3)).ok);
    ASSERT_TRUE(server->Record(SampleRecord(n * 37, 1 + n % 3)).ok);
  }
  const std::vector<HistoryFilter> filters = {
      {},
      {.serial = SampleRecord(37).serialNumber},
      {.deviceType = 55},
      {.port = "COM2", .result = "failed"},
      {.since = ParseHistoryDate("2027-01-02T03:00"), .until = ParseHistoryDateEnd("2027-01-03")},
      {.result = "ok", .limit = 7},
  };
  for (const HistoryFilter& filter : filters) {
    const std::vector<std::string> fromServer = ListedIds(*server, filter);
    EXPECT_EQ(fromServer, ListedIds(*station, filter));
    EXPECT_FALSE(fromServer.empty());
  }
}

}  // namespace
}  // namespace isp::test
