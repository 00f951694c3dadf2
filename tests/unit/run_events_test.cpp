// SPDX-License-Identifier: GPL-2.0-or-later
// The run as the event stream and the run log see it: the status panel and
// the operator observed beside their work, the JSON lines they become, and
// the run log's lines.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/json_events.h"
#include "app/observed_operator.h"
#include "app/run_log.h"
#include "app/status_tee.h"
#include "support/recording_status.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

// Keeps every event as one text line.
class RecordingObserver : public RunObserver {
 public:
  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override {
    events.push_back("step " + std::string(step) + " | " + std::string(result) + " | " + std::to_string(attributes));
  }
  void Progress(const StepProgress& p) override {
    events.push_back("progress " + std::string(p.step) + " " + std::to_string(p.percent));
    figures.push_back(p);
    figures.back().step = {};  // the text does not outlive the call
  }
  void Question(std::string_view text, int kind, std::string_view answer) override {
    events.push_back("question " + std::string(text) + " " + std::to_string(kind) + " " + std::string(answer));
  }
  void Message(std::string_view text, std::string_view icon) override {
    events.push_back("message " + std::string(icon) + " " + std::string(text));
  }
  std::vector<std::string> events;
  std::vector<StepProgress> figures;
};

struct TeeFixture {
  uint32_t now = 0;     // virtual milliseconds
  uint64_t wire = 0;    // bytes on the wire so far
  test::RecordingStatus panel;
  RecordingObserver observer;
  StatusTee tee{panel, observer, MeterSources{[this] { return now; }, [this] { return wire; }}};
};

TEST(StatusTee, EachLineIsToldOnceFinishedAndThePanelGetsEverything) {
  TeeFixture f;
  // The trailing spaces here and the leading space of " ok" are missing from the expected event:
  // the text is trimmed before it is told.
  f.tee.Add("Connecting  ");
  f.tee.Status(" ok", 4, kAttrSuccess);
  f.tee.Add("Unplug the USB cable");  // no result: told when the next line starts
  f.tee.Add("Verify");
  f.tee.Status("failed", 4, kAttrError);
  // Results can be looked up by line text after the line is finished; a line that never got one
  // gives an empty string.
  EXPECT_EQ(f.tee.LastResultOf("Verify"), "failed");
  EXPECT_EQ(f.tee.LastResultOf("Unplug the USB cable"), "");
  f.tee.Add("Restart");
  f.tee.Flush();
  f.tee.Flush();  // told once only
  // A line with a result is told at once. One without waits for the next Add or for Flush, and is
  // told with an empty result and attribute 0.
  EXPECT_EQ(f.observer.events,
            (std::vector<std::string>{"step Connecting | ok | 10", "step Unplug the USB cable |  | 0",
                                      "step Verify | failed | 9", "step Restart |  | 0"}));
  ASSERT_EQ(f.panel.lines.size(), 4u);
  EXPECT_EQ(f.panel.lines[2].result, "failed");
}

TEST(StatusTee, AResultWithoutAStepIsNoEvent) {
  TeeFixture f;
  f.tee.Status("ok", 4, 0);
  // Clear leaves no current line either, so the result after it has nothing to belong to.
  f.tee.Clear();
  f.tee.Status("ok", 4, 0);
  EXPECT_TRUE(f.observer.events.empty());
}

TEST(StatusTee, ProgressIsToldAtEveryWholePercent) {
  TeeFixture f;
  f.tee.Add("Programming");
  for (uint32_t done = 0; done <= 200; ++done) f.tee.Progress(done, 200, 1);  // each percent twice
  f.tee.Add("Waiting");
  f.tee.Progress(50, 100, 1);
  f.tee.Progress(50, 100, 1);
  f.tee.Progress(20, 100, 1);  // a new wait on the same line starts lower
  std::vector<std::string> expected;
  for (int p = 0; p <= 100; ++p) expected.push_back("progress Programming " + std::to_string(p));
  expected.push_back("step Programming |  | 0");
  expected.push_back("progress Waiting 50");
  expected.push_back("progress Waiting 20");
  EXPECT_EQ(f.observer.events, expected);
}

TEST(StatusTee, AStepThatStandsStillIsToldOnceASecond) {
  TeeFixture f;
  f.tee.Add("Erasing");
  for (uint32_t t : {0u, 400u, 999u, 1000u, 1700u, 1999u, 2000u}) {
    f.now = t;
    f.tee.Progress(3, 100, 1);
  }
  std::vector<uint32_t> told;
  for (const StepProgress& p : f.observer.figures) told.push_back(p.elapsedMs);
  EXPECT_EQ(told, (std::vector<uint32_t>{0, 1000, 2000}));
}

TEST(StatusTee, ProgressCarriesTheFiguresOfTheStep) {
  TeeFixture f;
  f.now = 5000;
  f.wire = 777;  // before the step: not its bytes
  f.tee.Add("Programming");
  f.now = 7000;
  f.wire = 777 + 2600;
  f.tee.Progress(20, 80, 1);
  ASSERT_EQ(f.observer.figures.size(), 1u);
  const StepProgress& p = f.observer.figures[0];
  EXPECT_EQ(p.percent, 25);
  EXPECT_EQ(p.done, 20u);
  EXPECT_EQ(p.total, 80u);
  EXPECT_EQ(p.bytes, 2600u);
  EXPECT_EQ(p.elapsedMs, 2000u);
  EXPECT_DOUBLE_EQ(p.rate, 10.0);
  EXPECT_DOUBLE_EQ(p.bytesPerSecond, 1300.0);
}

class AnsweringOperator : public Operator {
 public:
  Answer Ask(std::string_view, int) override { return Answer::No; }
  void ShowMessage(std::string_view, MessageIcon) override {}
  ListChoice ChooseFromList(std::string_view, std::string_view, const std::vector<std::string>&) override {
    return {true, 1};
  }
  ListChoice ChooseCardAddress(std::string_view, const std::vector<std::string>&, std::size_t) override {
    return {false, std::nullopt};
  }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override {
    return std::string("12345678");
  }
  bool ChoosePortDialog(const PortDialogOffer&, PortOptions&, std::string& name) override {
    name = "COM3";
    return true;
  }
  // Takes the first line out of the update, or cancels a list of one line.
  bool ChooseExpanders(std::string_view, std::vector<ExpanderChoiceLine>& lines) override {
    if (lines.size() < 2) return false;
    lines.front().checked = false;
    return true;
  }
};

TEST(ObservedOperator, TellsEachQuestionWithTheAnswerItGot) {
  AnsweringOperator inner;
  RecordingObserver observer;
  ObservedOperator op(inner, observer);
  EXPECT_EQ(op.Ask("Continue ?", 2), Answer::No);
  op.ShowMessage("File read error", MessageIcon::Error);
  // The observer is told the text of the chosen item, "b" for index 1, not the index. Dialogs
  // other than Ask have no question kind and report -1.
  EXPECT_EQ(op.ChooseFromList("Choose device", "info", {"a", "b"}).index, 1u);
  EXPECT_FALSE(op.ChooseCardAddress("Card", {"auto"}, 0).ok);
  EXPECT_EQ(op.InputText("Serial number", "SN", ""), "12345678");
  PortOptions options;
  std::string port;
  EXPECT_TRUE(op.ChoosePortDialog({}, options, port));
  EXPECT_EQ(port, "COM3");
  // What was typed is not told: it may be a serial number.
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"question Continue ? 2 No", "message error File read error",
                                      "question Choose device -1 b", "question Card -1 Cancel",
                                      "question Serial number -1 OK", "question Port -1 COM3"}));
}

// The window's check list is the operator's: an observed run must not take
// it for a list nobody can answer.
TEST(ObservedOperator, HandsTheExpanderListToTheOperatorAndTellsTheChoice) {
  AnsweringOperator inner;
  RecordingObserver observer;
  ObservedOperator op(inner, observer);
  std::vector<ExpanderChoiceLine> lines = {{"0x0005 (Expander 195)", 0x005, true, true},
                                           {"0x0010 (Expander 196)", 0x010, true, true},
                                           {"0x03FF (ADDRESS CONFLICT", 0x3FF, false, false}};
  ASSERT_TRUE(op.ChooseExpanders("Choose expanders to update", lines));
  EXPECT_FALSE(lines[0].checked);
  EXPECT_TRUE(lines[1].checked);
  std::vector<ExpanderChoiceLine> one = {lines[1]};
  EXPECT_FALSE(op.ChooseExpanders("Choose expanders to update", one));
  EXPECT_EQ(observer.events, (std::vector<std::string>{"question Choose expanders to update -1 0x0010",
                                                       "question Choose expanders to update -1 Cancel"}));
}

TEST(JsonEventWriter, EveryEventIsOneObjectOnOneLine) {
  std::ostringstream out;
  JsonEventWriter writer(out);
  writer.RunStarted(RunStart{"1.2.3", "COM1", "AUTO", {"1: Module 27"}, "Module 27 / v1.12"});
  writer.StepFinished("Line\nwith \"quotes\"", "ok", kAttrSuccess);
  writer.StepFinished(std::string("Latin-1 \xE9", 9), "", 0);  // not UTF-8
  writer.Progress(StepProgress{"Programming", 40, 40, 100, 5120, 12.345, 1603.26, 3240});
  writer.Question("Continue ?", 2, "No");
  writer.RunEnded(RunEnd{6 | ('W' << 8), "COM1", 27, 5, "106", "1.10 2026-11-30", "Module 27 / v1.12"});

  std::vector<nlohmann::json> events;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0]["event"], "start");
  EXPECT_EQ(events[0]["version"], "1.2.3");
  EXPECT_EQ(events[0]["packages"].size(), 1u);
  EXPECT_EQ(events[1]["step"], "Line\nwith \"quotes\"");
  EXPECT_EQ(events[1]["tone"], "success");
  EXPECT_EQ(events[2]["step"], "Latin-1 \xEF\xBF\xBD");
  EXPECT_EQ(events[3]["percent"], 40);
  EXPECT_EQ(events[3]["done"], 40);
  EXPECT_EQ(events[3]["total"], 100);
  EXPECT_EQ(events[3]["bytes"], 5120);
  EXPECT_DOUBLE_EQ(events[3]["rate"].get<double>(), 12.3);
  EXPECT_DOUBLE_EQ(events[3]["bytes_per_second"].get<double>(), 1603.3);
  EXPECT_EQ(events[3]["elapsed_ms"], 3240);
  EXPECT_EQ(events[4]["answer"], "No");
  EXPECT_EQ(events[5]["exit_code"], 6 | ('W' << 8));
  EXPECT_EQ(events[5]["status"], 6);
  EXPECT_EQ(events[5]["region"], "W");
  EXPECT_EQ(events[5]["result"], "written and verified");
  EXPECT_EQ(events[5]["device"]["type"], 27);
  EXPECT_EQ(events[5]["device"]["isp_module_version"], "106");
  EXPECT_EQ(events[5]["device"]["program"], "1.10 2026-11-30");
  for (const auto& event : events) EXPECT_TRUE(event["time"].is_string());
}

TEST(RunLog, WritesStartLinesQuestionsAndEndWithTheDevice) {
  test::TempDir dir;
  std::ostringstream warnings;
  LogFile file(dir.path() / "isp.log", kRunLogLimit, kRunLogsKept, warnings);
  RunLog log(file);
  log.RunStarted(RunStart{"1.2.3", "COM4", "FULLAUTO", {"1: Module 27"}, "Module 27 / v1.12"});
  log.StepFinished("Verify", "failed", kAttrError);
  log.StepFinished("Two\nlines", "", 0);
  log.Question("Continue ?", 2, "No");
  log.RunEnded(RunEnd{4, "COM4", 27, 5, "106", "1.10 2026-11-30", "Module 27 / v1.12"});
  // Read while the log is still open, so each line must have reached the file by the time its call
  // returns.
  std::ifstream in(dir.path() / "isp.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five calls give five lines, although one step text contains a newline.
  ASSERT_EQ(lines.size(), 5u);
  // The port stands in front of each line's text, which keeps runs on different ports apart. What
  // precedes it is not checked.
  for (const std::string& line : lines) EXPECT_NE(line.find(" COM4] "), std::string::npos) << line;
  EXPECT_NE(lines[0].find("start isp 1.2.3 port COM4 mode FULLAUTO; package Module 27 / v1.12"), std::string::npos);
  EXPECT_NE(lines[1].find("Verify ... failed  [error]"), std::string::npos);
  // The newline was replaced by a space, so one event stays on one line.
  EXPECT_NE(lines[2].find("Two lines"), std::string::npos);
  EXPECT_NE(lines[3].find("question: Continue ? -> No"), std::string::npos);
  EXPECT_NE(lines[4].find("device type 27 hardware 5 ISP module 1.06 program 1.10 2026-11-30; package Module 27 / v1.12; exit code 4 ("),
            std::string::npos)
      << lines[4];
  EXPECT_EQ(warnings.str(), "");
}

}  // namespace
}  // namespace isp
