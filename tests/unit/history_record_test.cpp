// SPDX-License-Identifier: GPL-2.0-or-later
// A record built from what a Program command showed, and the forms it leaves
// in: the listing's table, JSON Lines and CSV.

#include <gtest/gtest.h>

#include <sstream>

#include "app/history_recorder.h"
#include "history/history_format.h"
#include "history/history_json.h"
#include "host/status_sink.h"

namespace isp {
namespace {

struct Recorded {
  std::vector<HistoryRecord> records;
  int64_t clock = 1000;
  HistoryRecorder recorder{HistoryRecorderSetup{
      "line-3", "operator", [] { return std::string("2027-01-03T10:00:00.000Z"); }, [this] { return clock; },
      [] { return std::string(32, 'f'); }, [this](const HistoryRecord& r) { records.push_back(r); }}};
};

CycleEnd End(int32_t exitCode) {
  CycleEnd end;
  end.exitCode = exitCode;
  end.deviceType = 53;
  end.hardwareType = 53;
  end.moduleVersion = "106";
  end.regionCode = 'W';
  end.packageIndex = 2;
  end.packageType = 53;
  end.packageVersion = "v1.23 2026-10-01 Panel 53 ENGLISH";
  end.packageLanguage = "ENGLISH";
  end.imageSha256 = std::string(64, '0');
  return end;
}

TEST(HistoryRecorder, BuildsTheRecordFromTheLinesOfTheCycle) {
  Recorded r;
  r.recorder.RunStarted(RunStart{"1.0.0", "COM7", "FULLAUTO", {}, {}, true});
  r.recorder.CycleStarted();
  const std::vector<std::tuple<std::string, std::string, uint8_t>> lines = {
      {"Starting ISP mode", "?", 0},
      {"Starting ISP mode", "ok", 0},
      {"ISP module version", "1.06", 0},
      {"Program version in hardware", "1.21 2026-03-12 Panel 53 ENGLISH", 0},
      {"Option registers", "written", 0},
      {"Programming", "ok", 0},
      {"Verifying", "ERROR", kAttrError},
      {"Programming", "ok", 0},
      {"Verifying", "", 0},
      {"Reading serial number", "ok", 0},
      {"Reading serial number", "SN = 0046271835", kAttrIdentifier},
  };
  for (const auto& [step, result, attributes] : lines) r.recorder.StepFinished(step, result, attributes);
  r.clock += 61'234;
  CycleEnd end = End(6 + 256 * 'W');
  end.port = "COM9";  // the port the operator chose for this cycle
  r.recorder.CycleEnded(end);
  ASSERT_EQ(r.records.size(), 1u);
  const HistoryRecord& got = r.records[0];
  EXPECT_EQ(got.station, "line-3");
  EXPECT_EQ(got.userName, "operator");
  EXPECT_EQ(got.port, "COM9");
  EXPECT_EQ(got.mode, "FULLAUTO");
  EXPECT_EQ(got.checkOnly, 1);
  EXPECT_EQ(got.durationMs, 61'234);
  EXPECT_EQ(got.packageVersion, "1.23");
  EXPECT_EQ(got.packageDate, "2026-10-01");
  EXPECT_EQ(got.packageDescription, "Panel 53");
  EXPECT_EQ(got.moduleVersion, "1.06");
  EXPECT_EQ(got.versionBefore, "1.21 2026-03-12 Panel 53 ENGLISH");
  EXPECT_EQ(got.serialNumber, "0046271835");
  EXPECT_EQ(got.region, "W");
  EXPECT_EQ(got.optionRegistersWritten, 1);
  EXPECT_EQ(got.result, "ok");
  EXPECT_EQ(got.writePasses, 2);
  EXPECT_EQ(got.entryRetries, 1);
  EXPECT_EQ(got.compareRestarts, 0);  // a verify after a new write pass is no restart
  EXPECT_EQ(got.failedStep, "");      // the red line was got over
}

TEST(HistoryRecorder, AFailedCycleNamesItsStepAndWhatItWaitedFor) {
  Recorded r;
  r.recorder.RunStarted(RunStart{"1.0.0", "COM1", "AUTO", {}, {}, false});
  r.recorder.CycleStarted();
  r.recorder.StepFinished("Verifying", "", 0);
  r.recorder.StepFinished("Verifying", "", 0);  // the compare began again
  r.recorder.StepFinished("Deadline of 300 s passed while waiting for the page values", "", 0);
  r.recorder.StepFinished("", "device stopped answering", kAttrError);
  r.recorder.CycleEnded(End(4));
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].result, "failed");
  EXPECT_EQ(r.records[0].failedStep, "device stopped answering");
  EXPECT_EQ(r.records[0].waitedFor, "the page values");
  EXPECT_EQ(r.records[0].compareRestarts, 1);
  EXPECT_EQ(r.records[0].checkOnly, 0);
  EXPECT_EQ(r.records[0].port, "COM1");  // none from the cycle: the command line's
}

TEST(HistoryRecorder, ACycleThatReachedNoDeviceLeavesNoRecord) {
  for (int32_t code : {0, 1, 2, 3}) {
    Recorded r;
    r.recorder.CycleStarted();
    r.recorder.CycleEnded(End(code));
    EXPECT_TRUE(r.records.empty()) << code;
  }
  Recorded r;
  r.recorder.CycleEnded(End(6));  // no start: nothing to record
  EXPECT_TRUE(r.records.empty());
}

TEST(HistoryRecorder, SplitsAPackagesVersionLine) {
  struct Case {
    const char* text;
    const char* language;
    PackageVersionParts parts;
  };
  const Case cases[] = {
      {"v1.23 2026-10-01 Panel 53 ENGLISH", "ENGLISH", {"1.23", "2026-10-01", "Panel 53"}},
      {"v2.04 2026-09-14 Keypad 81 POLISH", "", {"2.04", "2026-09-14", "Keypad 81 POLISH"}},
      {"v1.12 GSM module", "", {"1.12", "", "GSM module"}},
      {"???", "", {"???", "", ""}},
      {"", "", {"", "", ""}},
  };
  for (const Case& c : cases) {
    const PackageVersionParts parts = SplitPackageVersion(c.text, c.language);
    EXPECT_EQ(parts.version, c.parts.version) << c.text;
    EXPECT_EQ(parts.date, c.parts.date) << c.text;
    EXPECT_EQ(parts.description, c.parts.description) << c.text;
  }
}

HistoryRecord Sample() {
  HistoryRecord r;
  r.recordId = "0123456789abcdef0123456789abcdef";
  r.endedAt = "2027-01-03T21:42:05.123Z";
  r.station = "line\n3";
  r.packageDescription = "=HYPERLINK(\"x\")";
  r.serialNumber = "0046271835";
  r.result = "failed";
  r.failedStep = "Verifying ... ERROR";
  r.durationMs = 5804;
  r.exitCode = 4;
  return r;
}

TEST(HistoryFormat, CsvQuotesAndDisarmsFormulas) {
  std::ostringstream out;
  HistoryPrinter printer(out, HistoryFormat::Csv);
  printer.Print(Sample());
  const std::string text = out.str();
  const std::string row = text.substr(text.find("\r\n") + 2);
  EXPECT_NE(row.find(",line 3,"), std::string::npos) << row;
  EXPECT_NE(row.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << row;
  EXPECT_NE(row.find(",0046271835,"), std::string::npos) << row;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(HistoryFormat, TheTableShowsTheFailedStepUnderItsLine) {
  std::ostringstream out;
  HistoryPrinter printer(out, HistoryFormat::Table);
  printer.Print(Sample());
  printer.Finish();
  EXPECT_NE(out.str().find("2027-01-03 21:42:05"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n    Verifying ... ERROR\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("5.8 s"), std::string::npos) << out.str();
  std::ostringstream none;
  HistoryPrinter empty(none, HistoryFormat::Table);
  empty.Finish();
  EXPECT_EQ(none.str(), "No records.\n");
}

TEST(HistoryJson, ARecordComesBackAsItWent) {
  const HistoryRecord sample = Sample();
  const std::optional<HistoryRecord> back = RecordFromJson(RecordJson(sample));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->station, sample.station);
  EXPECT_EQ(back->packageDescription, sample.packageDescription);
  EXPECT_EQ(back->durationMs, sample.durationMs);
  EXPECT_EQ(RecordJson(*back), RecordJson(sample));
  std::string cut = RecordJson(sample);
  cut.resize(cut.size() / 2);
  for (const std::string& bad : {cut, std::string("[]"), std::string("{}"), std::string("not json"),
                                 RecordJson(sample).replace(RecordJson(sample).find("5804"), 4, "\"5804\"")}) {
    EXPECT_FALSE(RecordFromJson(bad)) << bad;
  }
}

}  // namespace
}  // namespace isp
