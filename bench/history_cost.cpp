// SPDX-License-Identifier: GPL-2.0-or-later
// What the history adds to a cycle, measured on the code a run goes through
// at the end of its Program command: the image's SHA-256, the record built
// from the status lines, the station's SQLite file opened and the record
// kept (and, with a server, sent to PostgreSQL on loopback). Each round is a
// fresh RunHistory, as each `isp` process is.
//   isp-history-bench cycle [rounds]      SQLite alone, then with a server
//   isp-history-bench fill FILE COUNT     a history of COUNT records, for the listing
//   isp-history-bench serve               a server for the stations benchmark:
//                                         prints its URL, runs until stdin ends

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "app/history_recorder.h"
#include "app/history_setup.h"
#include "app/json_events.h"
#include "app/image_digest.h"
#include "history/history_query.h"
#include "host/status_sink.h"
#include "packages/processor_family.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median, p95, worst;
};

Figures Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 95 / 100], values.back()};
}

void Print(const char* what, const Figures& f) {
  std::printf("%-58s median %7.3f ms   p95 %7.3f ms   worst %7.3f ms\n", what, f.median, f.p95, f.worst);
}

// One cycle's end as a run has it: the events of a typical update, then the record kept.
double OneCycle(const HistoryPlace& place, const std::vector<uint8_t>& image) {
  std::ostringstream warnings;
  const auto start = Clock::now();
  {
  RunHistory history(place, warnings);
  HistoryRecorder recorder(HistoryRecorderSetup{
      "bench", "bench", UtcTimestamp,
      [] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); },
      NewRecordId, [&history](const HistoryRecord& record) { history.Keep(record); }});
  recorder.RunStarted(RunStart{"1.0.0", "COM1", "AUTO", {}, {}, false});
  recorder.CycleStarted();
  for (const char* step : {"Starting ISP mode", "ISP module version", "Program version in hardware", "Erasing",
                           "Blank checking", "Programming", "Verifying", "Restarting"}) {
    recorder.StepFinished(step, "ok", 0);
  }
  CycleEnd end;
  end.exitCode = 6;
  end.deviceType = 53;
  end.packageVersion = "v1.23 2026-10-01 Panel 53 ENGLISH";
  end.packageLanguage = "ENGLISH";
  end.imageSha256 = Sha256Hex(image);
  recorder.CycleEnded(end);
  }  // the history closed, as at the end of the process
  const double ms = Ms(Clock::now() - start);
  if (!warnings.str().empty()) {
    std::cerr << "isp-history-bench: " << warnings.str();
    std::exit(1);
  }
  return ms;
}

int Cycle(int rounds) {
  std::vector<uint8_t> largest(kProgramImageSize, 0x5A), typical(448 * 128, 0x5A);
  std::vector<double> sha;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    (void)Sha256Hex(largest);
    sha.push_back(Ms(Clock::now() - start));
  }
  Print("SHA-256 of the largest program image (2,145,856 bytes)", Summary(sha));

  test::TempDir temp;
  std::string error;
  HistoryPlace station = ResolveHistoryPlace(temp.path() / "isp", nullptr, error);
  for (const auto& [what, image] : {std::pair{"cycle end, SQLite, a 448-page image", &typical},
                                    std::pair{"cycle end, SQLite, the largest image", &largest}}) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(OneCycle(station, *image));
    Print(what, Summary(times));
  }
  test::PostgresServer server;
  if (!server.Ok()) {
    std::cerr << "isp-history-bench: " << server.Error() << '\n';
    return 1;
  }
  const std::string url = server.OwnerUrl(server.NewDatabase());
  HistoryPlace factory = ResolveHistoryPlace(temp.path() / "isp2", url.c_str(), error);
  factory.serverOptions.loopbackOnly = true;
  (void)OneCycle(factory, typical);  // the schema made once, as a factory's set-up does
  {
    // Of that, the connection alone (login and the schema's version).
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      auto store = PostgresHistoryStore::Connect(*factory.server, factory.serverOptions, error);
      store.reset();
      times.push_back(Ms(Clock::now() - start));
    }
    Print("of which: connect, log in, read the schema's version", Summary(times));
  }
  for (const auto& [what, image] : {std::pair{"cycle end, SQLite + PostgreSQL, a 448-page image", &typical},
                                    std::pair{"cycle end, SQLite + PostgreSQL, the largest image", &largest}}) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(OneCycle(factory, *image));
    Print(what, Summary(times));
  }
  std::printf("records on the server: %s (expected %d)\n",
              server.Sql("SELECT count(*) FROM history", url.substr(url.rfind('/') + 1)).c_str(), 2 * rounds + 1);
  return 0;
}

// COUNT records in one transaction: serials cycle through COUNT / 4 devices,
// so one serial has four updates.
int Fill(const std::string& file, int count) {
  std::string error;
  {
    auto store = SqliteHistoryStore::Open(file, {}, error);
    if (store == nullptr) {
      std::cerr << "isp-history-bench: " << error << '\n';
      return 1;
    }
  }
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  const std::string sql = InsertSql(SqlDialect::Sqlite);
  sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
  for (int n = 0; n < count; ++n) {
    HistoryRecord r;
    char text[64];
    std::snprintf(text, sizeof text, "%032x", n);
    r.recordId = text;
    std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:%02d.000Z", 1 + n / 300000 % 12, 1 + n / 10000 % 28,
                  n / 3600 % 24, n / 60 % 60, n % 60);
    r.startedAt = r.endedAt = text;
    std::snprintf(text, sizeof text, "%010d", 46000000 + n % (count / 4 + 1));
    r.serialNumber = text;
    r.station = "line-" + std::to_string(n % 16);
    r.port = "COM" + std::to_string(1 + n % 8);
    r.deviceType = 53 + n % 20;
    r.result = n % 9 == 0 ? "failed" : "ok";
    r.versionBefore = "1.21 2026-03-12 Panel 53 ENGLISH";
    r.packageVersion = "1.23";
    const std::vector<SqlValue> values = RecordValues(r);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (const auto* number = std::get_if<int64_t>(&values[i])) {
        sqlite3_bind_int64(insert, static_cast<int>(i + 1), *number);
      } else {
        const std::string& s = std::get<std::string>(values[i]);
        sqlite3_bind_text(insert, static_cast<int>(i + 1), s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

int Serve() {
  test::PostgresServer server;
  if (!server.Ok()) {
    std::cerr << "isp-history-bench: " << server.Error() << '\n';
    return 1;
  }
  std::cout << server.OwnerUrl(server.NewDatabase()) << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "cycle";
  if (mode == "cycle") return Cycle(argc > 2 ? std::atoi(argv[2]) : 200);
  if (mode == "fill" && argc == 4) return Fill(argv[2], std::atoi(argv[3]));
  if (mode == "serve") return Serve();
  std::cerr << "usage: isp-history-bench cycle [rounds] | fill FILE COUNT | serve\n";
  return 2;
}
