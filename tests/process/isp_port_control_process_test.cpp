// SPDX-License-Identifier: GPL-2.0-or-later
// The port and the run as a script or a factory line controls them: a device
// path in place of the port number, the lock files other serial programs
// keep, the stop signals, the one package to try, and a run that only checks.
// `isp` runs on a pseudo-terminal (isp-devsim) in real time, with its own lock
// folder and run log.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/isp_cycle_fixture.h"
#include "support/file_contents.h"
#include "support/process_streams.h"

namespace isp::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kModuleType = 27;
constexpr int kUsageStatus = 64;
// Slow page writes: the write step lasts about two seconds (50 pages).
constexpr const char* kPageWriteMs = "40";

// `isp` started in the background without a display, its output in files,
// so that a test can watch it and send it signals.
class RunningIsp {
 public:
  RunningIsp(const std::string& isp, const std::vector<std::string>& args, const std::filesystem::path& dir,
             const std::string& name, const std::vector<std::pair<std::string, std::string>>& environment = {})
      : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const auto& [variable, value] : environment) setenv(variable.c_str(), value.c_str(), 1);
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    setenv("ISP_COM_DIR", (dir / "ports").c_str(), 1);
    setenv("ISP_LOCK_DIR", (dir / "locks").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(127);
    std::vector<std::string> copy = {isp};
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ~RunningIsp() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  pid_t Pid() const { return pid_; }
  std::string Out() const { return Contents(out_); }
  std::string Err() const { return Contents(err_); }

  // Waits until the output holds `text`; false after `limit` or when the
  // program ended first.
  bool AwaitOutput(const std::string& text, std::chrono::seconds limit = 30s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Out().find(text) != std::string::npos) return true;
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return Out().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void Signal(int number) const { kill(pid_, number); }

  // The exit status; -1 when the program did not exit normally. It is given
  // a minute; then it is killed.
  int Wait() {
    if (status_ != kRunning) return status_;
    const auto end = Clock::now() + 60s;
    int raw = 0;
    while (waitpid(pid_, &raw, WNOHANG) != pid_) {
      if (Clock::now() > end) kill(pid_, SIGKILL);
      std::this_thread::sleep_for(10ms);
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
  }

 private:
  static constexpr int kRunning = -2;
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  int status_ = kRunning;
};

class IspPortControl : public IspCycleProcess {
 protected:
  IspPortControl() { std::filesystem::create_directories(dir / "state"); }

  // The module with its old program, its memory kept in a file so that it
  // can be switched off and on again.
  std::vector<std::string> Module(bool fresh = true) {
    std::vector<std::string> more = {"--flash-file", File("flash.bin"), "--write-ms", kPageWriteMs};
    std::vector<std::string> args = Device(kModuleType, fresh ? Package("old", kModuleType, "1.10", 'O') : "", more);
    if (!fresh) {
      // The memory comes from the file alone.
      const auto program = std::find(args.begin(), args.end(), "--program");
      args.erase(program, program + 2);
    }
    return args;
  }

  std::string ModuleIsp() { return PackedIsp({Package("new", kModuleType, "1.12", 'N')}); }

  // The pseudo-terminal the alias COM1 leads to.
  std::string Terminal() const { return std::filesystem::read_symlink(dir / "ports" / "COM1").string(); }
  std::filesystem::path LockFile() const {
    return dir / "locks" / ("LCK.." + std::filesystem::path(Terminal()).filename().string());
  }
  // Another program holding the port: a live process of its own, named in a
  // UUCP lock file (the pid right-aligned in ten columns, then `rest`).
  pid_t HoldPortInLiveProcess(const std::string& rest) const {
    const pid_t holder = fork();
    if (holder == 0) {
      pause();
      _exit(0);
    }
    if (holder > 0) std::ofstream(LockFile()) << std::string(10 - std::to_string(holder).size(), ' ') << holder << rest;
    return holder;
  }

  ProcessStreams IspStreams(const std::string& isp, const std::string& args, int seconds = 60) {
    return RunCapturingStreams("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR=" +
                               Quote(File("ports")) + " ISP_LOCK_DIR=" + Quote(File("locks")) + " timeout " +
                               std::to_string(seconds) + " " + Quote(isp) + " " + args);
  }
};

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// --- A mode word without a port it can use -------------------------------------

TEST_F(IspPortControl, AModeWordWithoutAValidPortIsRefusedWithoutAScreen) {
  const std::string isp = ModuleIsp();
  for (const char* line : {"COM3 AUTO", "/dev/ttyUSB0 AUTO", "0 AUTO", "257 FULLAUTO", "3x auto"}) {
    const ProcessStreams result = IspStreams(isp, line, 20);
    EXPECT_EQ(result.status, kUsageStatus) << line << "\n" << result.out << result.err;
    EXPECT_EQ(LineCount(result.err), 1u) << line << "\n" << result.err;
    EXPECT_NE(result.err.find("--port"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("1..256"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("exit code"), std::string::npos) << line;
  }
}

TEST_F(IspPortControl, OptionsThatCannotWorkTogetherAreRefusedBeforeAnythingRuns) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P'), Package("new", kModuleType, "1.12", 'N')});
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--port /dev/pts/0 3 AUTO", "both name a port"},
      {"--port ../../etc/passwd AUTO", "is no port"},
      {"--port= AUTO", "--port wants a device path"},
      {"--port", "--port wants a value"},
      {"--check 1", "--check needs an automatic run"},
      {"--check 1 AUTODEFAULT", "takes no AUTODEFAULT"},
      {"--check 1 AUTO SetSN=5", "takes no REG=... or SetSN"},
      {"--check 1 REG=W=", "takes no REG=... or SetSN"},
      {"--package 1", "--package needs an automatic run"},
      {"--package 0 1 AUTO", "--package wants a package number"},
      {"--package=two 1 AUTO", "--package wants a package number"},
      {"--package 3 1 AUTO", "the tool carries 2 package(s)"},
  };
  for (const Case& c : cases) {
    const ProcessStreams result = IspStreams(isp, c.args, 20);
    EXPECT_EQ(result.status, kUsageStatus) << c.args << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << "\n" << result.err;
    EXPECT_EQ(result.out.find("exit code"), std::string::npos) << c.args;
  }
}

// --- --port ------------------------------------------------------------------------

TEST_F(IspPortControl, APortIsNamedByItsDevicePathItsLinkOrItsAlias) {
  const std::string isp = ModuleIsp();
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  // A stable name as udev makes them under /dev/serial/by-id.
  const std::filesystem::path byId = dir / "by-id" / "usb-Maker_Adapter_0001-if00-port0";
  std::filesystem::create_directories(byId.parent_path());
  std::filesystem::create_symlink(Terminal(), byId);

  const ProcessResult path = Isp(isp, "--port " + Quote(Terminal()) + " AUTO");
  EXPECT_EQ(path.status, 6) << path.out;
  EXPECT_EQ(LastLine(path.out), "exit code 6");
  const ProcessResult link = Isp(isp, "--port=" + Quote(byId.string()) + " FULLAUTO");
  EXPECT_EQ(link.status, 5) << link.out;
  const ProcessResult alias = Isp(isp, "AUTO --port COM1");
  EXPECT_EQ(alias.status, 5) << alias.out;
}

TEST_F(IspPortControl, APortThatCannotBeUsedSaysWhyAndEndsWithTwo) {
  const std::string isp = ModuleIsp();
  const std::filesystem::path dangling = dir / "by-id" / "usb-Maker_Gone_0002-if00-port0";
  std::filesystem::create_directories(dangling.parent_path());
  std::filesystem::create_symlink(dir / "no-such-tty", dangling);
  std::ofstream(File("plain-file")) << "not a terminal\n";
  struct Case {
    std::string port;
    std::string reason;
  };
  const Case cases[] = {
      {dangling.string(), "which is not there"},
      {File("plain-file"), "not a terminal"},
      {File("no-such-port"), "missing"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Isp(isp, "--port " + Quote(c.port) + " AUTO", 20);
    EXPECT_EQ(result.status, 2) << c.port << "\n" << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 2") << c.port;
    EXPECT_NE(result.out.find(c.reason), std::string::npos) << c.port << "\n" << result.out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "locks"));
}

// --- --list-ports -------------------------------------------------------------------

TEST_F(IspPortControl, ThePortListNamesAliasesAccessAndHolders) {
  ModuleIsp();  // the device knows the tool's packages
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  const pid_t holder = HoldPortInLiveProcess("\n");
  ASSERT_GT(holder, 0);
  const ProcessStreams plain = IspStreams(ISP_BINARY, "--list-ports", 20);
  const ProcessStreams json = IspStreams(ISP_BINARY, "--list-ports --json", 20);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("Serial ports:\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("  " + Terminal() + " COM1\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("held by process " + std::to_string(holder) + " ("), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("), by its lock file\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("USB devices of vendor "), std::string::npos) << plain.out;

  EXPECT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    for (const char* key : {"\"kind\":", "\"path\":", "\"may_open\":"}) {
      EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
    }
    if (line.find("\"path\":\"" + Terminal() + "\"") == std::string::npos) continue;
    found = true;
    EXPECT_NE(line.find("\"aliases\":[\"COM1\"]"), std::string::npos) << line;
    EXPECT_NE(line.find("{\"pid\":" + std::to_string(holder) + ","), std::string::npos) << line;
    EXPECT_NE(line.find("\"lock_file\":true"), std::string::npos) << line;
  }
  EXPECT_TRUE(found) << json.out;
}

// --- Lock files ----------------------------------------------------------------------

TEST_F(IspPortControl, ALockFileOfALiveProcessMakesThePortBusyAndNamesIt) {
  const std::string isp = ModuleIsp();
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  const pid_t holder = HoldPortInLiveProcess(" minicom user\n");
  ASSERT_GT(holder, 0);
  const ProcessResult busy = Isp(isp, "1 AUTO", 20);
  EXPECT_EQ(busy.status, 2) << busy.out;
  EXPECT_NE(busy.out.find("busy: "), std::string::npos) << busy.out;
  EXPECT_NE(busy.out.find("held by process " + std::to_string(holder)), std::string::npos) << busy.out;
  EXPECT_TRUE(std::filesystem::exists(LockFile())) << "another program's lock is left alone";

  // Once that program has gone, its lock is stale: removed, and the run goes on.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  const ProcessResult after = Isp(isp, "1 AUTO");
  EXPECT_EQ(after.status, 6) << after.out;
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
}

TEST_F(IspPortControl, LockFilesThatNameNoLiveProcessAreStaleAndPidOneIsAlive) {
  const std::string isp = ModuleIsp();
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  struct Case {
    std::string content;
    int status;
    bool fresh = false;  // written a moment ago, not a minute ago
  };
  const Case cases[] = {
      {"garbage\n", 6},
      {"", 5},
      {"", 2, true},           // another program still writing its number
      {"  99999999\n", 5},     // above the kernel's limit
      {"-5\n", 5},
      {std::string("\x01\x02\x03\x04\x05\x06", 6), 5},
      {"         1\n", 2},     // init: alive, so the port is busy
  };
  for (const Case& c : cases) {
    std::ofstream(LockFile(), std::ios::binary) << c.content;
    if (!c.fresh) {
      std::filesystem::last_write_time(LockFile(),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    const ProcessResult result = Isp(isp, "1 AUTO", 60);
    EXPECT_EQ(result.status, c.status) << "lock \"" << c.content << "\"\n" << result.out;
    if (c.status == 2) {
      const std::string holder = c.fresh ? "is being locked by another program" : "held by process 1 ";
      EXPECT_NE(result.out.find(holder), std::string::npos) << result.out;
      EXPECT_TRUE(std::filesystem::exists(LockFile())) << "lock \"" << c.content << "\"";
      std::filesystem::remove(LockFile());
    } else {
      EXPECT_FALSE(std::filesystem::exists(LockFile())) << "lock \"" << c.content << "\"";
    }
  }
}

TEST_F(IspPortControl, WhileThePortIsOpenTheRunHoldsALockWithItsPid) {
  const std::string isp = ModuleIsp();
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  RunningIsp run(isp, {"1", "AUTO"}, dir, "run");
  ASSERT_TRUE(run.AwaitOutput("Blank checking ... ok")) << run.Out();
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10d\n", run.Pid());
  EXPECT_EQ(Contents(LockFile()), expected);
  EXPECT_EQ(run.Wait(), 6) << run.Out();
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "locks"));
}

// --- Signals -----------------------------------------------------------------------

// Each signal during the write stops the run as Stop would: the port closed
// and unlocked, the run log ended, "exit code 4". The device, switched off and
// on, is then updated by the next run.
TEST_F(IspPortControl, AStopSignalDuringTheWriteEndsTheRunAndTheNextRunUpdates) {
  const std::string isp = ModuleIsp();
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    std::filesystem::remove(File("flash.bin"));
    {
      SimulatedDevice device(Module());
      ASSERT_TRUE(device.Ready());
      RunningIsp run(isp, {"1", "AUTO"}, dir, name);
      ASSERT_TRUE(run.AwaitOutput("Blank checking ... ok")) << run.Out();
      std::this_thread::sleep_for(300ms);  // into the pages
      run.Signal(number);
      EXPECT_EQ(run.Wait(), 4) << name << "\n" << run.Out();
      const std::string out = run.Out();
      EXPECT_EQ(LastLine(out), "exit code 4") << name;
      EXPECT_NE(out.find("Programming\nStopped by " + name + "\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("successfully updated"), std::string::npos) << out;
      EXPECT_EQ(run.Err(), "isp: COM1: the device was reached but not brought up to date: Stopped by " + name + "\n")
          << name;
      EXPECT_TRUE(std::filesystem::is_empty(dir / "locks")) << name;
      const std::string log = Contents(dir / "state" / "isp" / "isp.log");
      EXPECT_NE(log.find("] end port COM1;"), std::string::npos) << log;
      EXPECT_NE(log.rfind("exit code 4 ("), std::string::npos) << log;
    }
    SimulatedDevice again(Module(false));
    ASSERT_TRUE(again.Ready());
    const ProcessResult next = Isp(isp, "1 AUTO");
    EXPECT_EQ(next.status, 6) << name << "\n" << next.out;
  }
}

// A signal in each other step: a line that says so after the step it
// stopped, the exit code that tells how far the run came, no lock left.
TEST_F(IspPortControl, AStopSignalInEveryStepSaysSoAndEndsTruthfully) {
  // A station whose permission service never answers: five tries of 3 s.
  std::ofstream(File("ISS.txt")) << "127.0.0.1:1\n";
  nlohmann::json values;
  std::ifstream(std::string(ISP_SOURCE_DIR) + "/config/shared-values.json") >> values;
  values["service"]["port"] = 1;
  std::ofstream(File("values.json")) << values.dump();
  std::ofstream(File("marker"), std::ios::binary) << values["serviceMarker"]["text"].get<std::string>();
  const std::vector<std::pair<std::string, std::string>> factory = {{"ISP_SHARED_VALUES", File("values.json")},
                                                                    {"ISP_SERVICE_MARKER", File("marker")}};
  struct Case {
    const char* step;
    int packageType;          // the tool's package; the device is a module 27 but for the entry
    std::string language;     // isp-pack options of the package and the device's program
    std::string deviceLanguage;
    std::vector<std::string> deviceArgs;
    const char* startsAfter;  // a line printed just before the step
    std::chrono::milliseconds into;
    const char* stoppedLine;  // the step's line, just before "Stopped by"
    int status;
  };
  const Case cases[] = {
      // The panel's route waits for its challenge line, which a module never sends.
      {"entry", kPanelType, "", "", {}, "Panel 53", 500ms, "", 3},
      {"erase", kModuleType, "", "", {"--erase-ms", "3000"}, "Option registers ... ok", 500ms, "Erasing", 4},
      {"verify", kModuleType, "", "", {"--turnaround", "16"}, "Programming ... ok", 300ms, "Verifying", 4},
      // Another language needs the service's release before anything is written.
      {"permission", kModuleType, " --kind 5 --language 2", " --kind 5 --language 1", {}, "Increase RS speed ... ok", 1000ms,
       "Connecting to 127.0.0.1:1", 4},
  };
  for (const Case& c : cases) {
    const std::string isp = PackedIsp({Package("new", c.packageType, "2.10", 'N', c.language)});
    SimulatedDevice device(Device(kModuleType, Package("old", kModuleType, "2.05", 'O', c.deviceLanguage), c.deviceArgs));
    ASSERT_TRUE(device.Ready()) << c.step;
    RunningIsp run(isp, {"1", "AUTO"}, dir, c.step, factory);
    ASSERT_TRUE(run.AwaitOutput(c.startsAfter)) << c.step << "\n" << run.Out();
    std::this_thread::sleep_for(c.into);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), c.status) << c.step << "\n" << run.Out();
    const std::string out = run.Out();
    EXPECT_EQ(LastLine(out), "exit code " + std::to_string(c.status)) << c.step;
    const std::string stopped = std::string(c.stoppedLine) + "\nStopped by SIGTERM\n";
    EXPECT_NE(out.find(*c.stoppedLine != '\0' ? stopped : "Stopped by SIGTERM\n"), std::string::npos)
        << c.step << "\n" << out;
    EXPECT_EQ(out.find("successfully updated"), std::string::npos) << c.step << "\n" << out;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "locks")) << c.step;
  }
}

TEST_F(IspPortControl, ASecondSignalEndsTheProcessAtOnceAndLeavesNoLock) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P')});
  SimulatedDevice device(Device(kModuleType, Package("old", kModuleType, "1.10", 'O')));
  ASSERT_TRUE(device.Ready());
  RunningIsp run(isp, {"1", "AUTO"}, dir, "twice");
  ASSERT_TRUE(run.AwaitOutput("Panel 53")) << run.Out();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(std::filesystem::exists(LockFile()));
  // Back to back, and two kinds, so the kernel cannot merge them into one.
  run.Signal(SIGINT);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Out();
  EXPECT_EQ(run.Out().find("exit code"), std::string::npos) << run.Out();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "locks"));
}

// --- --package ---------------------------------------------------------------------

TEST_F(IspPortControl, TheNamedPackageIsTheOnlyOneTried) {
  const std::string isp =
      PackedIsp({Package("panel", kPanelType, "1.12", 'P'), Package("new", kModuleType, "1.12", 'N')});
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  // In order, the panel's package would wait for its challenge line first.
  const ProcessResult panelFirst = Isp(isp, "1 AUTO --deadline 3", 60);
  EXPECT_EQ(panelFirst.status, 3) << panelFirst.out;
  EXPECT_NE(panelFirst.out.find("waiting for the challenge line"), std::string::npos) << panelFirst.out;

  const auto start = Clock::now();
  const ProcessResult module = Isp(isp, "--package 2 1 AUTO --deadline 60", 90);
  EXPECT_EQ(module.status, 6) << module.out;
  EXPECT_LT(Clock::now() - start, 20s);

  const ProcessResult panelOnly = Isp(isp, "--package=1 1 AUTO --deadline 3", 60);
  EXPECT_EQ(panelOnly.status, 3) << panelOnly.out;
  EXPECT_EQ(panelOnly.out.find("Program version in hardware"), std::string::npos) << panelOnly.out;
}

// --- --check -----------------------------------------------------------------------

TEST_F(IspPortControl, ACheckSaysWhatItWouldDoAndChangesNothing) {
  const std::string isp = ModuleIsp();
  SimulatedDevice device(Module());
  ASSERT_TRUE(device.Ready());
  for (int round = 0; round < 2; ++round) {
    const ProcessResult check = Isp(isp, "--check 1 FULLAUTO");
    EXPECT_EQ(check.status, 4) << check.out;
    EXPECT_NE(check.out.find("\nneeds update: 1.10 2026-11-30 Cycle -> 1.12 2026-11-30 Cycle\n"), std::string::npos)
        << check.out;
    for (const char* step : {"Erasing", "Programming", "Verifying", "successfully updated"}) {
      EXPECT_EQ(check.out.find(step), std::string::npos) << step << "\n" << check.out;
    }
    EXPECT_NE(check.out.find("Restarting ... ok"), std::string::npos) << check.out;
    EXPECT_EQ(LastLine(check.out), "exit code 4");
  }
  const ProcessResult json = Isp(isp, "--check 1 AUTO --json");
  EXPECT_EQ(json.status, 4);
  EXPECT_NE(json.out.find("\"check_only\":true"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"needs_update\":{\"device_version\":\"1.10 2026-11-30 Cycle\","
                          "\"package_version\":\"1.12 2026-11-30 Cycle\"}"),
            std::string::npos)
      << json.out;

  // The device still held its old program: this run updates it.
  const ProcessResult update = Isp(isp, "1 AUTO");
  EXPECT_EQ(update.status, 6) << update.out;
  const ProcessResult same = Isp(isp, "--check 1 AUTO");
  EXPECT_EQ(same.status, 5) << same.out;
  EXPECT_NE(same.out.find("the same"), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("needs update"), std::string::npos) << same.out;
}

}  // namespace
}  // namespace isp::test
