// SPDX-License-Identifier: GPL-2.0-or-later
// How the tool behaves for the people who run it on Linux: `--version`, the
// JSON event stream of a real run, the run log and the link trace (shared
// values never written), the reasons a port did not open, several stations
// side by side, and a quiet standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process/isp_cycle_fixture.h"
#include "support/file_contents.h"
#include "support/text_lines.h"

namespace isp::test {
namespace {

namespace fs = std::filesystem;

// The status starts at -1 so that a result nobody filled in cannot pass for exit code 0.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class IspOpsProcess : public IspCycleProcess {
 protected:
  fs::path State() const { return dir / "state"; }
  fs::path Log() const { return State() / "isp" / "isp.log"; }
  fs::path Trace() const { return State() / "isp" / "trace.log"; }

  // `isp ARGS` as a script runs it without a display; `env` goes before it.
  // Without XDG_RUNTIME_DIR Qt makes its runtime folder in TMPDIR: the test's.
  RunResult IspRun(const std::string& isp, const std::string& args, const std::string& env = "", int seconds = 120) {
    const std::string errFile = File("stderr-" + std::to_string(++runs_));
    const ProcessResult r = RunShellLine(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR -u ISP_TRACE TMPDIR=" +
        Quote(dir.string()) + " ISP_COM_DIR=" + Quote(File("ports")) + " XDG_STATE_HOME=" + Quote(State().string()) +
        " " + env + " timeout " +
        std::to_string(seconds) + " " + Quote(isp) + " " + args + " 2>" + Quote(errFile));
    return RunResult{r.status, r.out, Contents(errFile)};
  }

  // The package is for type 27 at version 1.12, newer than the 1.10 that the simulated devices of
  // these tests start with.
  std::string UpdatedIsp() { return PackedIsp({Package("new", 27, "1.12", 'N')}); }

  int runs_ = 0;
};

// Lines that are not JSON objects are reported as failures and left out, so the result can be
// shorter than the output and callers must check its size before using front() or back().
std::vector<nlohmann::json> ParseEveryLine(const std::string& out) {
  std::vector<nlohmann::json> events;
  for (const std::string& line : Lines(out)) {
    // With exceptions switched off the parser returns a discarded value for bad input, and the
    // loop goes on to report the other lines too.
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(event.is_discarded()) << "not JSON: " << line;
    EXPECT_TRUE(event.is_object()) << line;
    if (event.is_object()) events.push_back(std::move(event));
  }
  return events;
}

TEST_F(IspOpsProcess, VersionAndHelp) {
  const RunResult version = IspRun(ISP_BINARY, "--version", "", 20);
  EXPECT_EQ(version.status, 0);
  // regex_match has to cover the whole output, so any extra line or missing newline fails, not
  // just a wrong number.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("isp [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  EXPECT_EQ(version.err, "");
  const RunResult help = IspRun(ISP_BINARY, "--help", "", 20);
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--version", "--json", "ISP_TRACE", "XDG_STATE_HOME"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

// 64 is the usual exit status for wrong command usage (EX_USAGE). A port without AUTO does not
// count as an automatic run, and neither does --list. Standard output must stay empty so that a
// script reading it gets no half stream.
TEST_F(IspOpsProcess, RefusedCommandLinesEndWith64AndSayWhy) {
  const std::string isp = UpdatedIsp();
  const struct {
    const char* args;
    const char* why;
  } cases[] = {
      {"--json", "--json needs an automatic run"},
      {"1 --json", "--json needs an automatic run"},
      {"--json --list", "--json needs an automatic run"},
      {"1 AUTO --frobnicate", "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    const RunResult run = IspRun(isp, c.args, "", 20);
    EXPECT_EQ(run.status, 64) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.args << ": " << run.err;
  }
}

// Checks the shape of the stream: one start event in front, one end event at the back, and only
// steps, progress, questions and messages between them. The device starts at 1.10 and isp carries
// 1.12, so the run really writes.
TEST_F(IspOpsProcess, TheJsonStreamOfARealRunIsJsonLineByLine) {
  const std::string isp = UpdatedIsp();
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
  ASSERT_TRUE(device.Ready());
  const RunResult run = IspRun(isp, "1 AUTO --json");
  EXPECT_EQ(run.status, 6) << run.out;
  // A run that goes well says nothing on standard error.
  EXPECT_EQ(run.err, "");
  const std::vector<nlohmann::json> events = ParseEveryLine(run.out);
  // Guards the front() and back() calls below; the smallest useful stream is start, one event and
  // end.
  ASSERT_GE(events.size(), 3u) << run.out;
  EXPECT_EQ(events.front()["event"], "start");
  EXPECT_EQ(events.front()["port"], "COM1");
  EXPECT_EQ(events.front()["mode"], "AUTO");
  EXPECT_EQ(events.front()["packages"].size(), 1u);
  const RunResult version = IspRun(ISP_BINARY, "--version", "", 20);
  // The version in the stream has to be the same as the one that --version prints, once "isp " and
  // the newline are put around it.
  EXPECT_EQ("isp " + events.front()["version"].get<std::string>() + "\n", version.out);

  const nlohmann::json& end = events.back();
  EXPECT_EQ(end["event"], "end");
  EXPECT_EQ(end["exit_code"], 6);
  EXPECT_EQ(end["status"], 6);
  EXPECT_EQ(end["result"], "written and verified");
  EXPECT_EQ(end["device"]["type"], 27);
  EXPECT_EQ(end["device"]["isp_module_version"], "106");
  // The program named in the end event is the one the device held before the run, 1.10, not the
  // 1.12 just written.
  EXPECT_EQ(end["device"]["program"], "1.10 2026-11-30 Cycle");

  int steps = 0;
  bool successLine = false;
  bool fullProgress = false;
  // Starts at 1 and stops one short of the last index, so the start and end events checked above
  // are left out. Writing i + 1 < size() avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const nlohmann::json& e = events[i];
    ASSERT_TRUE(e["time"].is_string());
    const std::string kind = e["event"];
    EXPECT_TRUE(kind == "step" || kind == "progress" || kind == "question" || kind == "message") << e.dump();
    if (kind == "step") {
      ++steps;
      successLine = successLine || e["result"].get<std::string>().find("program successfully updated") != std::string::npos;
    }
    if (kind == "progress") {
      EXPECT_GE(e["percent"].get<int>(), 0);
      EXPECT_LE(e["percent"].get<int>(), 100);
      // It is enough that 100 percent is reached once in the run; the order of the values is not
      // checked.
      fullProgress = fullProgress || e["percent"] == 100;
    }
  }
  EXPECT_GT(steps, 3);
  EXPECT_TRUE(successLine) << run.out;
  EXPECT_TRUE(fullProgress) << run.out;
  EXPECT_EQ(run.out.find("exit code 6"), std::string::npos);  // the plain last line is not in the stream
}

// A window is no use to a script reading events: with a display the run is
// still headless.
TEST_F(IspOpsProcess, JsonWithADisplayRunsWithoutAWindow) {
  const std::string isp = UpdatedIsp();
  // DISPLAY is set again after IspRun has removed it. No simulated device serves COM7 here, so the
  // run ends with 2, and the stream must still close with an end event carrying that code.
  const RunResult run = IspRun(isp, "--json 7 FULLAUTO", "DISPLAY=:97", 30);
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  const std::vector<nlohmann::json> events = ParseEveryLine(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "end");
  EXPECT_EQ(events.back()["exit_code"], 2);
}

// The shared values the tool and the devices hold, as the bytes and texts they
// would be if written: 32-bit constants in both byte orders, byte strings, phrases.
std::vector<std::string> SharedValueTexts(bool asTraceHex) {
  // The list is read from the source configuration at run time, so a value added there is looked
  // for without a change here. With asTraceHex the bytes are separated by spaces as in the trace;
  // without it they are run together and phrases are added.
  std::ifstream in(std::string(ISP_SOURCE_DIR) + "/config/shared-values.json");
  const nlohmann::json values = nlohmann::json::parse(in);
  std::vector<std::string> texts;
  // Turns hex digits into lower-case pairs: "A1B2C3" becomes "a1 b2 c3" for the trace and "a1b2c3"
  // for the log. A single digit left at the end is dropped.
  auto hexOfBytes = [&](const std::string& hex) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      if (!text.empty() && asTraceHex) text += ' ';
      text += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
      text += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i + 1])));
    }
    return text;
  };
  // A std::function because the walk calls itself, which a lambda held in an auto variable could
  // not do by name.
  std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& node,
                                                                           const std::string& key) {
    if (node.is_object()) {
      for (auto it = node.begin(); it != node.end(); ++it) {
        // The whole subtree under "fingerprints" is skipped, so nothing in it is searched for.
        if (it.key() != "fingerprints") walk(it.value(), it.key());
      }
      return;
    }
    if (node.is_array()) {
      // Array items keep the key of their array, so the test on the key further down works for
      // them as well.
      for (const auto& item : node) walk(item, key);
      return;
    }
    if (!node.is_string()) return;
    const std::string text = node;
    static const std::regex word("0x([0-9A-Fa-f]{8})");
    // At least three bytes are required. A shorter run of digits could turn up in a trace by
    // chance, and having fewer than eight characters it is not taken as a phrase either.
    static const std::regex bytes("([0-9A-Fa-f]{2}){3,}");
    std::smatch m;
    if (std::regex_match(text, m, word)) {
      const std::string hex = m[1];
      texts.push_back(hexOfBytes(hex));
      std::string reversed;
      // Takes the digits two at a time from the end: 12345678 gives 78, 56, 34, 12. Both orders
      // are searched for because a constant may be sent with either end first.
      for (std::size_t i = hex.size(); i >= 2; i -= 2) reversed += hex.substr(i - 2, 2);
      texts.push_back(hexOfBytes(reversed));
    } else if (std::regex_match(text, bytes)) {
      texts.push_back(hexOfBytes(text));
    } else if (!asTraceHex && text.size() >= 8 && key != "rule" && text.find('.') == std::string::npos) {
      // Reached only for the log search, for texts of eight characters or more that contain no dot
      // and do not stand under the key "rule".
      texts.push_back(text);  // a phrase or marker text
    }
  };
  walk(values, "");
  return texts;
}

// Two things are held against each other: the log and the trace must be detailed enough to follow
// the run, and neither may contain a shared value in the form it would have there.
TEST_F(IspOpsProcess, TheRunLogAndTheTraceTellTheRunButNoSharedValue) {
  const std::string isp = UpdatedIsp();
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
  ASSERT_TRUE(device.Ready());
  const RunResult run = IspRun(isp, "1 AUTO", "ISP_TRACE=1");
  ASSERT_EQ(run.status, 6) << run.out;
  EXPECT_EQ(run.err, "");

  const std::string log = Contents(Log());
  const std::vector<std::string> logLines = Lines(log);
  ASSERT_GE(logLines.size(), 3u) << log;
  EXPECT_NE(logLines.front().find("start isp "), std::string::npos) << log;
  EXPECT_NE(logLines.front().find("port COM1 mode AUTO"), std::string::npos) << log;
  EXPECT_NE(log.find("program successfully updated"), std::string::npos) << log;
  EXPECT_NE(logLines.back().find("end port COM1; device type 27"), std::string::npos) << log;
  EXPECT_NE(logLines.back().find("program 1.10 2026-11-30 Cycle; package Module 27"), std::string::npos) << log;
  EXPECT_NE(logLines.back().find("exit code 6 (written and verified)"), std::string::npos) << log;
  // The time is in UTC, and process number and port stand in each line, which is what tells the
  // runs apart when several write to one log.
  const std::regex stamped("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z \\[pid [0-9]+ COM1\\] .*");
  for (const std::string& line : logLines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;

  const std::string trace = Contents(Trace());
  EXPECT_NE(trace.find(" -> "), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(trace.find(" <- "), std::string::npos);
  EXPECT_NE(trace.find("open COM1 "), std::string::npos);
  // The entry key goes over the wire; the trace shows that it went, not what it was.
  EXPECT_NE(trace.find("<secret "), std::string::npos);
  // The presence of "<secret " above matters for this loop: it shows that key traffic was traced
  // at all, so finding no value is not just the result of an empty trace.
  for (const std::string& secret : SharedValueTexts(true)) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << "shared value in the trace: " << secret;
  }
  for (const std::string& secret : SharedValueTexts(false)) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "shared value in the log: " << secret;
  }

  // Without ISP_TRACE only the log grows.
  const auto traceSize = fs::file_size(Trace());
  // The first run left 1.12 on the device, the same version that isp carries, so this one ends
  // with 5 instead of 6. It still adds lines to the log.
  const RunResult again = IspRun(isp, "1 AUTO");
  EXPECT_EQ(again.status, 5) << again.out;
  EXPECT_EQ(fs::file_size(Trace()), traceSize);
  EXPECT_GT(Lines(Contents(Log())).size(), logLines.size());
}

TEST_F(IspOpsProcess, AnUnwritableLogFolderGivesOneWarningAndTheRunGoesOn) {
  const std::string isp = UpdatedIsp();
  std::ofstream(File("not-a-folder")) << "x";
  const RunResult run = IspRun(isp, "7 AUTO", "XDG_STATE_HOME=" + Quote(File("not-a-folder")), 30);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(LastLine(run.out), "exit code 2");
  // Beside the port's problem, the log gives one warning.
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(run.err)) {
    if (line.find("isp: warning:") != std::string::npos) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 1u) << run.err;
  EXPECT_NE(warnings[0].find("the run goes on"), std::string::npos) << run.err;
}

// The status line names the reason: missing, busy and by whom, forbidden and
// what to do, not a terminal.
TEST_F(IspOpsProcess, APortThatDoesNotOpenSaysWhy) {
  const std::string isp = UpdatedIsp();
  const fs::path alias = dir / "ports" / "COM1";
  // Missing.
  {
    const RunResult run = IspRun(isp, "1 AUTO", "", 30);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("COM1 cannot be opened ... missing: "), std::string::npos) << run.out;
  }
  // Busy: another process holds the port's lock.
  {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    ASSERT_TRUE(device.Ready());
    // O_NOCTTY keeps the device's terminal from becoming the controlling one of the test.
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, and with it the
    // lock, which belongs to the open file and not to one process.
    const int holder = ::open(alias.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes the test fail at once instead of hanging if something else already holds the
    // lock.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const RunResult run = IspRun(isp, "1 AUTO", "", 30);
    ::close(holder);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("COM1 cannot be opened ... busy: "), std::string::npos) << run.out;
    // The holder is the test process itself, so the message has to name its own process number.
    EXPECT_NE(run.out.find("held by process " + std::to_string(getpid()) + " ("), std::string::npos) << run.out;
  }
  // Not a terminal.
  std::ofstream(File("plain")) << "x";
  // create_symlink throws if the name exists, so the alias of the simulated device must be gone by
  // now; the device ends with the block above.
  fs::create_symlink(File("plain"), alias);
  {
    const RunResult run = IspRun(isp, "1 AUTO", "", 30);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("COM1 cannot be opened ... not a terminal: "), std::string::npos) << run.out;
  }
  // Forbidden: the superuser may open anything, so the tool runs as nobody then.
  ASSERT_EQ(chmod(File("plain").c_str(), 0600), 0);
  {
    const std::string asOther = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (geteuid() != 0) {
      // An ordinary user owns this file and could open it with mode 0600, so all permissions are
      // taken away. When root runs the test, 0600 is enough because the tool then runs under
      // another user.
      ASSERT_EQ(chmod(File("plain").c_str(), 0000), 0);
    }
    // The state folder named here does not exist. A log that cannot be written does not stop a
    // run, so the status still comes from the port.
    const ProcessResult other = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR=" +
                                         Quote(File("ports")) + " XDG_STATE_HOME=/nonexistent/state " + asOther +
                                         "timeout 30 " + Quote(isp) + " 1 AUTO");
    EXPECT_EQ(other.status, 2) << other.out;
    EXPECT_NE(other.out.find("COM1 cannot be opened ... permission denied: "), std::string::npos) << other.out;
  }
}

// Four stations, four ports, four processes at once: none disturbs another.
TEST_F(IspOpsProcess, FourStationsAtOnce) {
  constexpr int kStations = 4;
  const std::string isp = UpdatedIsp();
  const std::string old = Package("old", 27, "1.10", 'O');
  std::vector<std::unique_ptr<SimulatedDevice>> devices;
  for (int n = 1; n <= kStations; ++n) {
    std::vector<std::string> args = Device(27, old);
    const auto com = std::find(args.begin(), args.end(), "--com");
    *(com + 1) = std::to_string(n);
    devices.push_back(std::make_unique<SimulatedDevice>(args));
    ASSERT_TRUE(devices.back()->Ready()) << n;
  }
  std::string script;
  for (int n = 1; n <= kStations; ++n) {
    const std::string tag = std::to_string(n);
    script += "(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR TMPDIR=" + Quote(dir.string()) +
              " ISP_COM_DIR=" + Quote(File("ports")) + " XDG_STATE_HOME=" + Quote(State().string()) + " timeout 120 " + Quote(isp) +
              " " + tag + " FULLAUTO > " + Quote(File("out" + tag)) + " 2> " + Quote(File("err" + tag)) +
              "; echo $? > " + Quote(File("status" + tag)) + ") & ";
  }
  script += "wait";
  RunShellLine(script);
  for (int n = 1; n <= kStations; ++n) {
    const std::string tag = std::to_string(n);
    EXPECT_EQ(Contents(File("status" + tag)), "6\n") << "station " << n << "\n" << Contents(File("out" + tag));
    EXPECT_EQ(LastLine(Contents(File("out" + tag))), "exit code 6") << n;
    EXPECT_EQ(Contents(File("err" + tag)), "") << n;
  }
  // One log for all: each station's end is there, whole.
  const std::string log = Contents(Log());
  for (int n = 1; n <= kStations; ++n) {
    const std::regex end(".*COM" + std::to_string(n) + "\\] end port COM" + std::to_string(n) +
                         "; device type 27 .*exit code 6 \\(written and verified\\)");
    int found = 0;
    for (const std::string& line : Lines(log)) found += std::regex_match(line, end);
    EXPECT_EQ(found, 1) << "station " << n << "\n" << log;
  }
}

}  // namespace
}  // namespace isp::test
