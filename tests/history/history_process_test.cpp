// SPDX-License-Identifier: GPL-2.0-or-later
// The history of whole runs: `isp 1 AUTO` against a simulated device records
// each cycle, `isp --history` lists them, and a history that cannot take a
// record (not SQLite, locked, its server gone) costs one warning, never the
// update, and loses nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>

#include "held_history_lock.h"
#include "history_fixtures.h"
#include "process/isp_cycle_fixture.h"

namespace isp::test {
namespace {

struct IspRun {
  int status = -1;
  std::string out;
  std::string err;
};

class HistoryProcess : public IspCycleProcess {
 protected:
  HistoryProcess() {
    std::filesystem::create_directories(dir / "home");
    isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  }

  std::filesystem::path StateFolder() const { return dir / "state" / "isp"; }
  std::filesystem::path HistoryFile() const { return StateFolder() / "history.sqlite3"; }

  // `isp ARGS` with its own home and state folder; `env`: more variables.
  IspRun Isp(const std::string& args, const std::string& env = {}) {
    const std::string errFile = File("stderr");
    const ProcessResult result = RunShellLine(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ISP_HISTORY_URL HOME=" + Quote(File("home")) +
        " XDG_STATE_HOME=" + Quote(File("state")) + " ISP_COM_DIR=" + Quote(File("ports")) +
        " ISP_HISTORY_LOOPBACK_ONLY=1 " + env + " timeout 120 " + Quote(isp) + " " + args + " 2>" + Quote(errFile));
    std::ostringstream err;
    err << std::ifstream(errFile).rdbuf();
    return IspRun{result.status, result.out, err.str()};
  }

  // One update cycle against a fresh simulated device holding the old program.
  IspRun Update(const std::string& env = {}) {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    EXPECT_TRUE(device.Ready());
    return Isp("1 AUTO", env);
  }

  std::vector<nlohmann::json> Records(const std::string& more = {}) {
    const IspRun listed = Isp("--history --json " + more);
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<nlohmann::json> records;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  std::string isp;
};

TEST_F(HistoryProcess, EachCycleIsRecordedAndListedWithItsFilters) {
  {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    ASSERT_TRUE(device.Ready());
    const IspRun first = Isp("1 AUTO");
    EXPECT_EQ(first.status, 6) << first.out;
    EXPECT_EQ(first.err, "");  // a run that goes well says nothing there
    const IspRun second = Isp("1 AUTO");
    EXPECT_EQ(second.status, 5) << second.out;
  }
  const std::vector<nlohmann::json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const nlohmann::json& updated = records[1];
  EXPECT_EQ(records[0]["result"], "same");
  EXPECT_EQ(updated["result"], "ok");
  EXPECT_EQ(updated["exit_code"], 6);
  EXPECT_EQ(updated["device_type"], 27);
  EXPECT_EQ(updated["port"], "COM1");
  EXPECT_EQ(updated["mode"], "AUTO");
  EXPECT_EQ(updated["package_version"], "1.12");
  EXPECT_EQ(updated["package_date"], "2026-11-30");
  EXPECT_EQ(updated["package_description"], "Cycle");
  EXPECT_EQ(std::string(updated["version_before"]).substr(0, 4), "1.10");
  EXPECT_EQ(std::string(updated["image_sha256"]).size(), 64u);
  EXPECT_EQ(updated["image_sha256"], records[0]["image_sha256"]);
  EXPECT_EQ(updated["write_passes"], 1);
  EXPECT_EQ(records[0]["write_passes"], 0);
  EXPECT_LT(std::string(updated["started_at"]), std::string(updated["ended_at"]));

  EXPECT_EQ(Records("--result same").size(), 1u);
  EXPECT_EQ(Records("--type 27 --port COM1").size(), 2u);
  EXPECT_EQ(Records("--type 28").size(), 0u);
  EXPECT_EQ(Records("--until 2000-01-01").size(), 0u);
  EXPECT_EQ(Records("--since 2000-01-01 --limit 1").size(), 1u);

  const IspRun table = Isp("--history");
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("ended (UTC)"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(" same "), std::string::npos) << table.out;
  const IspRun csv = Isp("--history --csv --result ok");
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\r')), "record_id,started_at,ended_at,duration_ms,station,port,"
                                                    "tool_version,user_name,mode,check_only,package_index,"
                                                    "package_type,package_version,package_date,package_description,"
                                                    "package_language,image_sha256,device_type,hardware_type,"
                                                    "module_version,version_before,serial_number,region,"
                                                    "option_registers_written,exit_code,result,result_meaning,"
                                                    "failed_step,waited_for,write_passes,compare_restarts,"
                                                    "entry_retries");
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2);
}

TEST_F(HistoryProcess, AnEmptyHistoryListsNoRecords) {
  const IspRun listed = Isp("--history");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "No records.\n");
  EXPECT_FALSE(std::filesystem::exists(HistoryFile()));  // a listing makes nothing
}

// Bad listings: each refused with status 64 and a line that says what is
// wanted; a password in a URL is never shown.
TEST_F(HistoryProcess, BadListingsAreRefusedWithTheReason) {
  struct Case {
    std::string args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"--history --serial 12ab", "--serial wants a serial number"},
      {"--history --serial", "--serial wants"},
      {"--history --type 0", "--type wants a device type code"},
      {"--history --type=70000", "--type wants"},
      {"--history --since 2027-02-30", "--since wants a date"},
      {"--history --until yesterday", "--until wants a date"},
      {"--history --since 2027-01-03T25:00", "--since wants"},
      {"--history --result maybe", "--result wants ok, failed or same"},
      {"--history --limit 0", "--limit wants"},
      {"--history --json --csv", "cannot both"},
      {"--history 1 AUTO", "takes no port"},
      {"--history --deadline 5", "does not take --deadline"},
      {"--history --history-url http://u:Sekr1t@127.0.0.1/x", "must begin with postgresql://"},
      {"--history --history-url 'postgresql://u:Sekr1t@127.0.0.1:99999/x'", "port must be a number"},
      {"--history --history-url 'postgresql://u:Sekr1t@127.0.0.1/x?service=evil'", "is not one the tool passes on"},
      {"--history --history-url 'postgresql://u:Sekr1t@bad;host/x'", "host may hold"},
  };
  for (const Case& c : cases) {
    const IspRun run = Isp(c.args);
    EXPECT_EQ(run.status, 64) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
    EXPECT_EQ(run.err.find("Sekr1t"), std::string::npos) << c.args << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
  }
  // An update with a bad server URL is refused before anything runs.
  const IspRun update = Isp("1 AUTO --history-url postgres://x:Sekr1t@[::1/db");
  EXPECT_EQ(update.status, 64) << update.err;
  EXPECT_EQ(update.err.find("Sekr1t"), std::string::npos) << update.err;
  EXPECT_NE(update.err.find("postgres://x:****@"), std::string::npos) << update.err;
}

// What stands in the history's place: the update is unaffected, one warning
// says why, and the record waits beside it until the history can take it.
TEST_F(HistoryProcess, AHistoryThatIsNotSqliteCostsOneWarningAndNoRecord) {
  std::filesystem::create_directories(StateFolder());
  std::filesystem::permissions(StateFolder(), std::filesystem::perms::owner_all);
  std::ofstream(HistoryFile()) << "this is not a database\n" << std::string(8192, '#');
  const IspRun run = Update();
  EXPECT_EQ(run.status, 6) << run.out;
  EXPECT_EQ(LastLine(run.out), "exit code 6");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("not an SQLite database"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("waits in"), std::string::npos) << run.err;
  const IspRun listed = Isp("--history");
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.err.find("not an SQLite database"), std::string::npos) << listed.err;

  std::filesystem::rename(HistoryFile(), StateFolder() / "damaged");
  const IspRun next = Update();
  EXPECT_EQ(next.status, 6);
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(StateFolder() / "history.unsaved.jsonl"));
}

// Another process holds the history's write lock through the whole run.
TEST_F(HistoryProcess, ALockedHistoryLosesNoRecord) {
  { ASSERT_EQ(Isp("--history").status, 0); }
  ASSERT_EQ(Update().status, 6);  // makes the file
  HeldHistoryLock holder(HistoryFile(), "DELETE FROM unsent");
  ASSERT_TRUE(holder.Locked());
  const IspRun locked = Update("ISP_HISTORY_BUSY_MS=200");
  EXPECT_EQ(locked.status, 6) << locked.out;
  EXPECT_NE(locked.err.find("locked by another process"), std::string::npos) << locked.err;
  EXPECT_EQ(std::count(locked.err.begin(), locked.err.end(), '\n'), 1) << locked.err;
  // The listing reads past the writer.
  EXPECT_EQ(Records().size(), 1u);
  holder.Release();
  EXPECT_EQ(Update().err, "");
  EXPECT_EQ(Records().size(), 3u);
}

// A factory's server that goes away during a run and comes back: the update
// is unaffected, and every record arrives on the server once.
TEST_F(HistoryProcess, RecordsOfAStationWhoseServerWasAwayArriveOnceItIsBack) {
  ISP_NEED_SERVER();
  PostgresServer& server = SharedServer();
  const std::string database = server.NewDatabase();
  const std::string env = "ISP_HISTORY_URL=" + Quote(server.OwnerUrl(database));
  ASSERT_EQ(Update(env).err, "");
  EXPECT_EQ(server.Sql("SELECT count(*) FROM history", database), "1");

  IspRun away;
  {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    ASSERT_TRUE(device.Ready());
    std::future<IspRun> running = std::async(std::launch::async, [&] { return Isp("1 AUTO", env); });
    server.Stop();
    away = running.get();
  }
  ASSERT_TRUE(server.Start()) << server.Error();
  EXPECT_EQ(away.status, 6) << away.out;
  EXPECT_NE(away.err.find("the history server cannot be reached"), std::string::npos) << away.err;
  EXPECT_NE(away.err.find("1 record waits on this station"), std::string::npos) << away.err;
  EXPECT_EQ(away.err.find(PostgresServer::kOwnerPassword), std::string::npos) << away.err;
  EXPECT_EQ(std::count(away.err.begin(), away.err.end(), '\n'), 1) << away.err;

  EXPECT_EQ(Update(env).err, "");
  EXPECT_EQ(server.Sql("SELECT count(*) FROM history", database), "3");
  EXPECT_EQ(server.Sql("SELECT count(DISTINCT record_id) FROM history", database), "3");
  // The server's records as the listing reads them, and the station's own.
  const IspRun listed = Isp("--history --json --history-url " + Quote(server.OwnerUrl(database)));
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3) << listed.err;
  EXPECT_EQ(Records().size(), 3u);
}

}  // namespace
}  // namespace isp::test
