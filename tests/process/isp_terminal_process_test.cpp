// SPDX-License-Identifier: GPL-2.0-or-later
// A whole update as a technician's terminal and a script's pipe see it: the
// same lines stay on the screen as in the pipe, the running step was redrawn
// in between, colour only on the terminal and never with NO_COLOR, quiet
// runs keep the summary; the JSON progress events of a real run; the short
// forms of help and version, of isp and of isp-pack.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process/isp_cycle_fixture.h"
#include "support/pty_run.h"
#include "support/screen.h"
#include "support/text_lines.h"

namespace isp::test {
namespace {

constexpr std::string_view kSuccessColour = "\x1b[1;32m";

class IspTerminalProcess : public IspCycleProcess {
 protected:
  // The shell line of `isp ARGS` without a display, with its own home and state.
  std::string IspLine(const std::string& isp, const std::string& args, const std::string& env = "") const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u NO_COLOR -u ISP_TRACE TERM=xterm HOME=" +
           Quote(File("home")) + " XDG_STATE_HOME=" + Quote(File("state")) + " ISP_COM_DIR=" + Quote(File("ports")) +
           " " + env + " timeout 120 " + Quote(isp) + " " + args;
  }

  // One update of a device holding the old program.
  ProcessResult Update(const std::string& isp, const std::string& args, bool terminal, const std::string& env = "") {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    EXPECT_TRUE(device.Ready());
    const std::string line = IspLine(isp, args, env);
    return terminal ? RunOnTerminal(line) : RunShell(line);
  }
};

TEST_F(IspTerminalProcess, TheTerminalKeepsThePipesLinesAndSawTheRunningStep) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  const ProcessResult pipe = Update(isp, "1 AUTO", false);
  ASSERT_EQ(pipe.status, 6) << pipe.out;
  EXPECT_EQ(pipe.out.find('\x1b'), std::string::npos) << "no escape sequence in a pipe";
  EXPECT_EQ(pipe.out.find('\r'), std::string::npos) << "no redraw in a pipe";

  const ProcessResult screen = Update(isp, "1 AUTO", true);
  ASSERT_EQ(screen.status, 6) << screen.out;
  EXPECT_EQ(ScreenLines(screen.out), Lines(pipe.out));
  EXPECT_TRUE(std::regex_search(screen.out, std::regex("\rProgramming  [0-9]+%  [0-9]+/49 pages  ")))
      << screen.out;
  EXPECT_NE(screen.out.find(std::string(kSuccessColour) + "program successfully updated\x1b[0m"), std::string::npos)
      << screen.out;
}

TEST_F(IspTerminalProcess, NoColorAndQuietOnATerminal) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  const ProcessResult plain = Update(isp, "1 AUTO", true, "NO_COLOR=1");
  ASSERT_EQ(plain.status, 6) << plain.out;
  EXPECT_EQ(plain.out.find("\x1b["), plain.out.find("\x1b[K")) << "only the line's clearing";
  EXPECT_EQ(plain.out.find(std::string(kSuccessColour)), std::string::npos);

  const ProcessResult quiet = Update(isp, "1 AUTO -q", true);
  ASSERT_EQ(quiet.status, 6) << quiet.out;
  EXPECT_EQ(ScreenLines(quiet.out), (std::vector<std::string>{" ... program successfully updated", "exit code 6"}));
}

TEST_F(IspTerminalProcess, JsonProgressComesAtEachNewPercentWithItsFigures) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  const ProcessResult run = Update(isp, "1 AUTO --json", false);
  ASSERT_EQ(run.status, 6) << run.out;
  std::vector<nlohmann::json> programming;
  for (const std::string& line : Lines(run.out)) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["event"] == "progress" && event["step"] == "Programming") programming.push_back(event);
  }
  // 49 steps of a page: every figure the write reaches is told.
  ASSERT_GE(programming.size(), 45u) << run.out;
  int lastPercent = -1;
  uint64_t lastBytes = 0;
  for (const nlohmann::json& event : programming) {
    const int percent = event["percent"];
    const uint32_t done = event["done"];
    EXPECT_EQ(event["total"], 49);
    EXPECT_EQ(percent, static_cast<int>(done * 100 / 49));
    EXPECT_GT(percent, lastPercent) << "a percent is told once, in order";
    EXPECT_GE(event["bytes"].get<uint64_t>(), lastBytes);
    EXPECT_GE(event["rate"].get<double>(), 0.0);
    EXPECT_GE(event["bytes_per_second"].get<double>(), 0.0);
    EXPECT_TRUE(event["elapsed_ms"].is_number_unsigned());
    lastPercent = percent;
    lastBytes = event["bytes"];
  }
  EXPECT_EQ(lastPercent, 100);
  // A page of 128 bytes and its command went over the wire for each page.
  EXPECT_GE(lastBytes, 49u * 128u);
  EXPECT_GT(programming.back()["bytes_per_second"].get<double>(), 0.0);
}

TEST_F(IspTerminalProcess, AFailedRunSaysWhyOnStandardErrorBeforeItsExitCode) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  // No device on COM1: the entry hears nothing at any speed.
  SimulatedDevice device(Device(25, Package("other", 25, "1.10", 'X')));
  ASSERT_TRUE(device.Ready());
  const ProcessResult run = RunShellLine(IspLine(isp, "1 FULLAUTO 2>&1"));
  EXPECT_EQ(run.status, 3) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "exit code 3");
  EXPECT_EQ(lines[lines.size() - 2],
            "isp: COM1: the device did not enter ISP mode: Starting ISP mode: no answer (waited in vain for \"?\" "
            "after the entry at 4800 bit/s)")
      << run.out;
}

struct HelpCase {
  const char* program;  // "isp" or "isp-pack"
  const char* args;
  int status;
  const char* pattern;  // the whole of standard output
};

TEST_F(IspTerminalProcess, HelpAndVersionInEveryForm) {
  const ProcessResult version = RunShell(Quote(ISP_BINARY) + " --version");
  ASSERT_EQ(version.status, 0);
  const std::string release = version.out.substr(4, version.out.size() - 5);  // "isp X.Y.Z\n"
  const HelpCase cases[] = {
      {"isp", "-V", 0, "isp [0-9]+\\.[0-9]+\\.[0-9]+\n"},
      {"isp", "-h", 0, "Usage: isp [^]*-q, --quiet[^]*"},
      {"isp-pack", "--version", 0, "isp-pack [0-9]+\\.[0-9]+\\.[0-9]+\n"},
      {"isp-pack", "-V", 0, "isp-pack [0-9]+\\.[0-9]+\\.[0-9]+\n"},
      {"isp-pack", "--help", 0, "usage:\n[^]*isp-pack build[^]*isp-pack families[^]*"},
      {"isp-pack", "build --help", 0, "usage:\n  isp-pack build --family NAME[^]*--language CODE\\]\n[^]*"},
      {"isp-pack", "seal x -h", 0, "usage:\n  isp-pack seal DATA --family NAME --out CONTAINER\n[^]*"},
      {"isp-pack", "frob --help", 2, ""},
  };
  for (const HelpCase& c : cases) {
    const std::string binary = std::string(c.program) == "isp" ? ISP_BINARY : ISP_PACK_BINARY;
    const ProcessResult r = RunShell(Quote(binary) + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.program << " " << c.args;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.pattern))) << c.program << " " << c.args << ":\n" << r.out;
    if (std::string(c.args).find('V') != std::string::npos || std::string(c.args) == "--version") {
      EXPECT_NE(r.out.find(release), std::string::npos) << "the same release as isp's";
    }
    EXPECT_EQ(std::string(c.program) == "isp-pack" && std::string(c.args) == "build --help" &&
                  r.out.find("isp-pack seal") != std::string::npos,
              false)
        << "one command's help names that command only";
  }
}

}  // namespace
}  // namespace isp::test
