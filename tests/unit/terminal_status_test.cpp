// SPDX-License-Identifier: GPL-2.0-or-later
// The lines of a run without a window: what stays on a terminal equals what a
// pipe gets, the running step redrawn at most ten times a second, colour from
// the result's attributes, quiet and verbose runs, and how the options and
// the environment decide it all.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/output_options.h"
#include "app/progress_line.h"
#include "app/terminal_status.h"
#include "support/recording_status.h"
#include "support/screen.h"

namespace isp {
namespace {

using test::ScreenLines;

// A run of a few steps in virtual time: the link's notes, a long write with
// its progress every 10 ms, a failed verify and the closing line.
struct TerminalRun {
  explicit TerminalRun(TerminalOutput output)
      : terminal(panel, TerminalSetup{out, err, true, output,
                                      MeterSources{[this] { return now; }, [this] { return wire; }},
                                      [] { return std::size_t{72}; }}) {}

  void Play() {
    terminal.RateChanged(SerialSettings{19200, Parity::None});
    terminal.Add("Starting ISP mode");
    terminal.TimedOut("\"?\" after the entry at 4800 bit/s");
    terminal.Status("ok", 4, 0);
    terminal.KeyExchanged(1, true);
    terminal.Add("ISP module version");
    terminal.Status("?", 4, 0);  // no answer
    terminal.Add("Programming");
    for (uint32_t page = 0; page < 300; ++page) {
      now += 10;
      wire += 140;
      terminal.Progress(page, 299, 1);
      if (page == 150) terminal.Retried("the page 150 acknowledgement", 2);
    }
    terminal.Status("ok", 4, 0);
    terminal.Add("Verifying");
    terminal.Progress(3, 299, 1);
    terminal.Status("ERROR", 4, kAttrError);
    terminal.Add("");
    terminal.Status("device stopped answering", 0, kAttrError);
    terminal.Add("Restarting");  // no result: written at the end
    terminal.Flush();
  }

  uint32_t now = 0;
  uint64_t wire = 0;
  test::RecordingStatus panel;
  std::ostringstream out;
  std::ostringstream err;
  TerminalStatus terminal;
};

const std::vector<std::string> kPipeLines = {
    "Starting ISP mode ... ok", "ISP module version ... ?", "Programming ... ok", "Verifying ... ERROR", " ... device stopped answering",
    "Restarting"};

struct OutputCase {
  const char* name;
  OutputOptions options;
  TerminalFacts facts;
  std::vector<std::string> screen;  // what stays on the screen, colour sequences kept
  bool redraws;                     // the running line was drawn
  bool notes;                       // the link's notes on standard error
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.name; }

const OutputOptions kDefaults{};
const OutputOptions kQuiet{When::Auto, When::Auto, Verbosity::Quiet};
const OutputOptions kVerbose{When::Auto, When::Auto, Verbosity::Verbose};
const OutputOptions kColourAlways{When::Auto, When::Always, Verbosity::Normal};
const OutputOptions kColourNever{When::Auto, When::Never, Verbosity::Normal};
const OutputOptions kProgressNever{When::Never, When::Auto, Verbosity::Normal};
const OutputOptions kProgressAlways{When::Always, When::Auto, Verbosity::Normal};
const TerminalFacts kPipe{false, nullptr, "xterm"};
const TerminalFacts kTerminal{true, nullptr, "xterm"};
const TerminalFacts kTerminalNoColor{true, "1", "xterm"};
const TerminalFacts kTerminalEmptyNoColor{true, "", "xterm"};
const TerminalFacts kDumbTerminal{true, nullptr, "dumb"};

const std::vector<std::string> kColouredLines = {
    "Starting ISP mode ... ok", "ISP module version ... ?", "Programming ... ok", "Verifying ... \x1b[1;31mERROR\x1b[0m",
    " ... \x1b[1;31mdevice stopped answering\x1b[0m", "Restarting"};

class TerminalOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(TerminalOutputTest, WritesWhatTheCaseAsks) {
  const OutputCase& c = GetParam();
  TerminalRun run(ResolveTerminalOutput(c.options, c.facts));
  run.Play();
  EXPECT_EQ(ScreenLines(run.out.str(), true), c.screen);
  EXPECT_EQ(run.terminal.Redraws() > 0, c.redraws);
  EXPECT_EQ(run.out.str().find('\r') != std::string::npos, c.redraws) << "a pipe gets no carriage return";
  const std::string notes = run.err.str();
  if (c.notes) {
    EXPECT_NE(notes.find("isp: the line runs at 19200 bit/s, no parity\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("isp: Starting ISP mode: time-out waiting for \"?\" after the entry at 4800 bit/s\n"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("isp: key exchange, round 1: acknowledged\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("isp: Programming: attempt 2 for the page 150 acknowledgement\n"), std::string::npos)
        << notes;
  } else {
    EXPECT_EQ(notes, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalOutputTest,
    ::testing::Values(
        OutputCase{"Pipe", kDefaults, kPipe, kPipeLines, false, false},
        OutputCase{"PipeWithColourAlways", kColourAlways, kPipe, kColouredLines, false, false},
        OutputCase{"PipeWithProgressAlways", kProgressAlways, kPipe, kPipeLines, true, false},
        OutputCase{"Terminal", kDefaults, kTerminal, kColouredLines, true, false},
        OutputCase{"TerminalWithColourNever", kColourNever, kTerminal, kPipeLines, true, false},
        OutputCase{"TerminalWithProgressNever", kProgressNever, kTerminal, kColouredLines, false, false},
        OutputCase{"NoColor", kDefaults, kTerminalNoColor, kPipeLines, true, false},
        OutputCase{"AnEmptyNoColorIsUnset", kDefaults, kTerminalEmptyNoColor, kColouredLines, true, false},
        OutputCase{"ColourAlwaysWinsOverNoColor", kColourAlways, kTerminalNoColor, kColouredLines, true, false},
        OutputCase{"DumbTerminal", kDefaults, kDumbTerminal, kPipeLines, false, false},
        OutputCase{"QuietPipe", kQuiet, kPipe,
                   {"ISP module version ... ?", "Verifying ... ERROR", " ... device stopped answering"}, false, false},
        OutputCase{"QuietTerminal", kQuiet, kTerminal,
                   {"ISP module version ... ?", "Verifying ... \x1b[1;31mERROR\x1b[0m",
                    " ... \x1b[1;31mdevice stopped answering\x1b[0m"},
                   false, false},
        OutputCase{"VerbosePipe", kVerbose, kPipe, kPipeLines, false, true},
        OutputCase{"VerboseTerminal", kVerbose, kTerminal, kColouredLines, true, true}));

TEST(TerminalStatus, TheRunningLineIsRedrawnAtMostTenTimesASecond) {
  TerminalRun run(TerminalOutput{true, false, Verbosity::Normal});
  run.terminal.Add("Programming");
  for (uint32_t page = 0; page <= 1000; ++page) {  // 5 s of virtual time, a page every 5 ms
    run.now += 5;
    run.terminal.Progress(page, 1000, 1);
  }
  EXPECT_GE(run.terminal.Redraws(), 45u);
  EXPECT_LE(run.terminal.Redraws(), 51u);
  // The last drawing shows the figures as they stood then, cut to leave the
  // terminal's last column free.
  const std::vector<std::string> screen = ScreenLines(run.out.str());
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(screen[0], "Programming  100%  1000/1000 pages  199.8 pages/s  0:05 spent  0:00 lef");
  run.terminal.Status("ok", 4, 0);
  EXPECT_EQ(ScreenLines(run.out.str()), (std::vector<std::string>{"Programming ... ok"}));
  EXPECT_EQ(run.panel.lines.at(0).progressDone, 1000u) << "the panel gets every figure";
}

TEST(TerminalStatus, AWindowRunWritesNothingAndThePanelGetsEverything) {
  test::RecordingStatus panel;
  std::ostringstream out;
  std::ostringstream err;
  TerminalStatus terminal(panel, TerminalSetup{out, err, false, TerminalOutput{true, true, Verbosity::Verbose}, {}, {}});
  terminal.Add("Erasing");
  terminal.Progress(5, 10, 1);
  terminal.TimedOut("the acknowledgement");
  terminal.Status("ok", 4, kAttrSuccess);
  terminal.Flush();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  ASSERT_EQ(panel.lines.size(), 1u);
  EXPECT_EQ(panel.lines[0].result, "ok");
  EXPECT_EQ(panel.lines[0].progressDone, 5u);
}

TEST(TerminalStatus, ARateIsToldWhenItChangesOnly) {
  TerminalRun run(TerminalOutput{false, false, Verbosity::Verbose});
  run.terminal.RateChanged(SerialSettings{4800, Parity::None});
  run.terminal.RateChanged(SerialSettings{4800, Parity::None});  // the port opened again alike
  run.terminal.RateChanged(SerialSettings{4800, Parity::Even});
  EXPECT_EQ(run.err.str(),
            "isp: the line runs at 4800 bit/s, no parity\nisp: the line runs at 4800 bit/s, even parity\n");
}

struct ColourStartCase {
  uint8_t attributes;
  const char* sequence;
};

TEST(ColourStart, FollowsThePanelsBits) {
  const ColourStartCase cases[] = {{0, ""},           {1, "\x1b[31m"},   {2, "\x1b[32m"},   {3, "\x1b[33m"},
                              {4, "\x1b[34m"},   {7, "\x1b[37m"},   {8, "\x1b[1m"},    {9, "\x1b[1;31m"},
                              {10, "\x1b[1;32m"}, {12, "\x1b[1;34m"}, {0x10, ""}};
  for (const ColourStartCase& c : cases) EXPECT_EQ(ColourStart(c.attributes), c.sequence) << int{c.attributes};
}

TEST(ProgressLine, NamesPagesRatesAndTimes) {
  StepFigures f;
  f.percent = 37;
  f.done = 123;
  f.total = 332;
  f.elapsedMs = 3100;
  f.donePerSecond = 39.68;
  f.bytes = 16222;
  f.bytesPerSecond = 5234;
  f.leftMs = 5300;
  EXPECT_EQ(ProgressLine("Programming", f, 200),
            "Programming  37%  123/332 pages  39.7 pages/s  5.2 kB/s  0:03 spent  0:05 left");
  // A wait counts milliseconds: no pages for it.
  EXPECT_EQ(ProgressLine("Erasing", f, 200), "Erasing  37%  5.2 kB/s  0:03 spent  0:05 left");
  EXPECT_EQ(ProgressLine("Programming", f, 16), "Programming  37%");
  f.leftMs.reset();
  f.bytesPerSecond = 12;
  EXPECT_EQ(ProgressLine("Erasing", f, 200), "Erasing  37%  12 B/s  0:03 spent");
  f.bytes = 0;  // nothing counted (a USB device): no rate at all
  EXPECT_EQ(ProgressLine("Erasing", f, 200), "Erasing  37%  0:03 spent");
}

TEST(ProgressLine, ClockAndRateTexts) {
  EXPECT_EQ(ClockText(0), "0:00");
  EXPECT_EQ(ClockText(7999), "0:07");
  EXPECT_EQ(ClockText(750'000), "12:30");
  EXPECT_EQ(ClockText(3'723'000), "1:02:03");
  EXPECT_EQ(ByteRateText(999), "999 B/s");
  EXPECT_EQ(ByteRateText(1000), "1.0 kB/s");
  EXPECT_EQ(ByteRateText(1'450'000), "1.4 MB/s");
}

TEST(StepMeter, WhatIsLeftFollowsThePaceSoFar) {
  uint32_t now = 1000;
  uint64_t wire = 50;
  StepMeter meter(MeterSources{[&] { return now; }, [&] { return wire; }});
  meter.Start();
  EXPECT_FALSE(meter.Figures(0, 100).leftMs) << "nothing done: nothing to go by";
  now = 3000;
  wire = 1050;
  const StepFigures f = meter.Figures(25, 100);
  EXPECT_EQ(f.elapsedMs, 2000u);
  EXPECT_EQ(f.leftMs, 6000u);
  EXPECT_EQ(f.bytes, 1000u);
  EXPECT_DOUBLE_EQ(f.bytesPerSecond, 500.0);
  EXPECT_EQ(meter.Figures(300, 200).leftMs, 0u) << "beyond the total";
  EXPECT_EQ(meter.Figures(50, 0).leftMs, 2000u) << "a total of 0 counts in percent";
}

}  // namespace
}  // namespace isp
