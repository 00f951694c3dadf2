// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Records for the history tests, and the server the program's tests share.

#include <cstdio>
#include <string>

#include "history/history_record.h"
#include "support/postgres_server.h"

namespace isp::test {

// Record `n`: a serial, a type and a port from small cycles of values, ended
// `n` seconds after midnight of 2027-01-0`day`.
inline HistoryRecord SampleRecord(int n, int day = 3) {
  HistoryRecord r;
  char id[40];
  std::snprintf(id, sizeof id, "%032x", n);
  r.recordId = id;
  char at[40];
  std::snprintf(at, sizeof at, "2027-01-%02dT%02d:%02d:%02d.000Z", day, n / 3600 % 24, n / 60 % 60, n % 60);
  r.startedAt = at;
  r.endedAt = at;
  r.durationMs = 4200 + n % 1000;
  r.station = "line-" + std::to_string(n % 4);
  r.port = "COM" + std::to_string(1 + n % 8);
  r.toolVersion = "1.0.0";
  r.userName = "tester";
  r.mode = "AUTO";
  r.packageIndex = 1;
  r.packageType = 53 + n % 3;
  r.packageVersion = "1.23";
  r.packageDate = "2026-10-01";
  r.packageDescription = "Panel, \"53\"";
  r.packageLanguage = "ENGLISH";
  r.imageSha256 = std::string(64, 'a');
  r.deviceType = 53 + n % 3;
  r.hardwareType = r.deviceType;
  r.moduleVersion = "1.06";
  r.versionBefore = "1.21 2026-03-12 Panel 53 ENGLISH";
  char serial[16];
  std::snprintf(serial, sizeof serial, "%010d", 46271835 + n % 5000);
  r.serialNumber = serial;
  r.exitCode = n % 7 == 0 ? 4 : n % 7 == 1 ? 5 : 6;
  r.result = ResultWord(static_cast<int32_t>(r.exitCode));
  r.resultMeaning = "meaning";
  if (r.result == "failed") r.failedStep = "Verifying ... ERROR";
  r.writePasses = 1;
  return r;
}

// The one server of this test program, started at its first use.
inline PostgresServer& SharedServer() {
  static PostgresServer server;
  return server;
}

#define ISP_NEED_SERVER()                                                   \
  do {                                                                      \
    ASSERT_TRUE(::isp::test::SharedServer().Ok()) << ::isp::test::SharedServer().Error(); \
  } while (0)

}  // namespace isp::test
