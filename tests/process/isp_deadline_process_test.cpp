// SPDX-License-Identifier: GPL-2.0-or-later
// A bounded automatic run as a script makes it: `isp 1 AUTO --deadline 2`
// against a pseudo-terminal whose far end stays silent, or hangs up; the
// refused command lines and `isp --help`.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "process/isp_cycle_fixture.h"

namespace isp::test {
namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal aliased COM1 in the fixture's port folder; nobody talks
// on its far end.
class SilentLine {
 public:
  explicit SilentLine(const std::filesystem::path& ports) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // The tool must not inherit the far end, or closing it here hangs up nothing.
    if (master_ < 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::filesystem::create_symlink(ptsname(master_), ports / "COM1");
  }
  ~SilentLine() { HangUp(); }
  bool Ready() const { return master_ >= 0; }
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
};

// Runs `command` with its standard error folded into the output.
ProcessResult WithErrors(const std::string& command) { return RunShell("(" + command + " 2>&1)"); }

TEST_F(IspCycleProcess, TheDeadlineEndsAWaitWithoutLimit) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P')});
  SilentLine line(dir / "ports");
  ASSERT_TRUE(line.Ready());
  for (const char* how : {"1 AUTO --deadline 2", "--deadline=2 1 AUTO"}) {
    const auto start = Clock::now();
    const ProcessResult result = Isp(isp, how, 60);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.status, 3) << how << "\n" << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 3") << how;
    EXPECT_NE(result.out.find("Deadline of 2 s passed while waiting for the challenge line"), std::string::npos)
        << result.out;
    EXPECT_GE(took, std::chrono::seconds(2)) << how;
    EXPECT_LT(took, std::chrono::seconds(30)) << how;
  }
}

TEST_F(IspCycleProcess, TheDeadlineComesFromTheEnvironmentToo) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P')});
  SilentLine line(dir / "ports");
  ASSERT_TRUE(line.Ready());
  const ProcessResult result = RunShell("ISP_DEADLINE=2 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                        "ISP_COM_DIR=" + Quote(File("ports")) + " timeout 60 " + Quote(isp) +
                                        " 1 FULLAUTO");
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_NE(result.out.find("Deadline of 2 s passed"), std::string::npos) << result.out;
}

// The far end closes while the panel waits: the wait ends then, long before
// the deadline.
TEST_F(IspCycleProcess, APortThatHangsUpEndsTheWaitAtOnce) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P')});
  SilentLine line(dir / "ports");
  ASSERT_TRUE(line.Ready());
  std::thread hangUp([&line] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    line.HangUp();
  });
  const auto start = Clock::now();
  const ProcessResult result = Isp(isp, "1 AUTO --deadline 120", 150);
  const auto took = Clock::now() - start;
  hangUp.join();
  EXPECT_EQ(result.status, 3) << result.out;
  EXPECT_NE(result.out.find("The port hung up while waiting for the challenge line"), std::string::npos)
      << result.out;
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST_F(IspCycleProcess, BadDeadlinesAreRefusedBeforeAnythingRuns) {
  const std::string isp = PackedIsp({Package("panel", kPanelType, "1.12", 'P')});
  struct Case {
    std::string environment;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"", "1 AUTO --deadline 0", "--deadline wants a whole number of seconds"},
      {"", "1 AUTO --deadline 86401", "from 1 to 86400"},
      {"", "1 AUTO --deadline", "--deadline wants a number of seconds"},
      {"ISP_DEADLINE=soon", "1 AUTO", "ISP_DEADLINE wants"},
      {"", "1 AUTO --dedline 5", "unknown option --dedline"},
      {"", "--deadline 5", "needs an automatic run"},
  };
  for (const Case& c : cases) {
    const std::string command = c.environment + " " + Quote(isp) + " " + c.args;
    const ProcessResult result = WithErrors("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR=" +
                                            Quote(File("ports")) + " " + c.environment + " timeout 20 " +
                                            Quote(isp) + " " + c.args);
    EXPECT_EQ(result.status, 64) << command << "\n" << result.out;
    EXPECT_NE(result.out.find(c.message), std::string::npos) << command << "\n" << result.out;
    EXPECT_EQ(result.out.find("exit code"), std::string::npos) << command;
  }
}

TEST_F(IspCycleProcess, HelpNamesTheOptionsTheVariablesAndTheExitCodes) {
  const ProcessResult result = Isp(ISP_BINARY, "--help", 20);
  EXPECT_EQ(result.status, 0);
  for (const char* word : {"--deadline", "--list", "OVERWRITE", "REG=", "SetSN", "FULLAUTODEFAULT",
                           "ISP_SHARED_VALUES", "ISP_SERVICE_MARKER", "ISP_COM_DIR", "ISP_DEADLINE", "64"}) {
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace isp::test
