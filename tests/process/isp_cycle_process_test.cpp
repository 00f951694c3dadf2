// Whole programming cycles as a script runs them: `isp PORT MODE` against a
// device simulated on a pseudo-terminal (isp-devsim) aliased COM1, with the
// exit status and the printed exit code checked.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/shell_run.h"

namespace {

using isp::test::LastLine;
using isp::test::ProcessResult;
using isp::test::Quote;
using isp::test::RunShell;

// isp-devsim running in the background until the test ends.
class SimulatedDevice {
 public:
  explicit SimulatedDevice(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string program = ISP_DEVSIM_BINARY;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line says the terminal is ready.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') ready_ += c;
    close(out[0]);
  }
  ~SimulatedDevice() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return pid_ > 0 && !ready_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string ready_;
};

class IspCycleProcess : public ::testing::Test {
 protected:
  IspCycleProcess() {
    std::random_device entropy;
    dir = std::filesystem::temp_directory_path() / ("isp-cycle-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir / "ports");
  }
  ~IspCycleProcess() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  // Package data of a B50 program for `type`; the bytes follow from `fill`.
  std::string Package(const std::string& name, int type, const std::string& version, char fill) {
    std::ofstream(File(name + ".bin"), std::ios::binary) << std::string(50 * 128, fill);
    EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " build --family B50 --image " + Quote(File(name + ".bin")) +
                       " --out " + Quote(File(name + ".dat")) + " --kind 3 --type " + std::to_string(type) +
                       " --version " + version + " --date 2026-11-30 --description Cycle")
                  .status,
              0);
    return File(name + ".dat");
  }

  // A copy of isp carrying these packages, in order.
  std::string PackedIsp(const std::vector<std::string>& packages) {
    std::string cmd = Quote(ISP_PACK_BINARY) + " append " + Quote(ISP_BINARY) + " --out " + Quote(File("isp"));
    for (const std::string& data : packages) {
      EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " seal " + Quote(data) + " --out " + Quote(data + ".ctr")).status, 0);
      cmd += " --container " + Quote(data + ".ctr");
    }
    EXPECT_EQ(RunShell(cmd).status, 0);
    return File("isp");
  }

  std::vector<std::string> Device(int type, const std::string& program, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--type", std::to_string(type), "--family", "B50", "--program", program,
                                     "--known-in", File("isp"), "--com", "1", "--alias-dir", File("ports")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // `isp ARGS` without a display, on the alias folder, ended after `seconds`.
  ProcessResult Isp(const std::string& isp, const std::string& args, int seconds = 120) {
    return RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ISP_COM_DIR=" + Quote(File("ports")) +
                    " timeout " + std::to_string(seconds) + " " + Quote(isp) + " " + args);
  }

  std::filesystem::path dir;
};

TEST_F(IspCycleProcess, AutoUpdatesThenReportsTheSame) {
  const std::string newer = Package("new", 27, "1.12", 'N');
  const std::string isp = PackedIsp({newer});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
  ASSERT_TRUE(device.Ready());

  const ProcessResult first = Isp(isp, "1 AUTO");
  EXPECT_EQ(first.status, 6) << first.out;
  EXPECT_EQ(LastLine(first.out), "exit code 6");
  EXPECT_NE(first.out.find("program successfully updated"), std::string::npos) << first.out;

  const ProcessResult second = Isp(isp, "1 AUTO");
  EXPECT_EQ(second.status, 5) << second.out;
  EXPECT_EQ(LastLine(second.out), "exit code 5");
  EXPECT_NE(second.out.find("the same"), std::string::npos) << second.out;
}

TEST_F(IspCycleProcess, TheSecondOfThreePackagesFitsAndNoneFitsEndsWithThree) {
  const std::string isp =
      PackedIsp({Package("a", 12, "1.12", 'A'), Package("b", 27, "1.12", 'B'), Package("c", 28, "1.12", 'C')});
  {
    SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O')));
    ASSERT_TRUE(device.Ready());
    const ProcessResult result = Isp(isp, "1 AUTO");
    EXPECT_EQ(result.status, 6) << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 6");
  }
  {
    // A type 25 answers none of the three keys; FULLAUTO ends the program after the failure.
    SimulatedDevice device(Device(25, Package("other", 25, "1.10", 'X')));
    ASSERT_TRUE(device.Ready());
    const ProcessResult result = Isp(isp, "1 FULLAUTO");
    EXPECT_EQ(LastLine(result.out), "exit code 3") << result.out;
    EXPECT_EQ(result.status, 3);
  }
}

TEST_F(IspCycleProcess, WRegionGives22278) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O'), {"--module", "5.00", "--region", "W"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 AUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 22278") << result.out;
  EXPECT_EQ(result.status, 6);
}

TEST_F(IspCycleProcess, TheDirectBusConverterIsTriedAgainAt4800) {
  const std::string isp = PackedIsp({Package("new", 199, "2.20", 'N')});
  SimulatedDevice device(Device(199, Package("old", 199, "2.10", 'O')));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 AUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 6") << result.out;
  EXPECT_NE(result.out.find("Setting up RS 19200 bps"), std::string::npos) << result.out;
}

TEST_F(IspCycleProcess, ADeviceUnpluggedMidWriteIsNoSuccess) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  SimulatedDevice device(Device(27, Package("old", 27, "1.10", 'O'), {"--unplug-at-page", "20"}));
  ASSERT_TRUE(device.Ready());
  const ProcessResult result = Isp(isp, "1 FULLAUTO");
  EXPECT_EQ(LastLine(result.out), "exit code 4") << result.out;
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out.find("program successfully updated"), std::string::npos);
}

// Without a screen nobody could retry in the window: a failed automatic run
// ends with its result, AUTO as well as FULLAUTO.
TEST_F(IspCycleProcess, WithoutAScreenAFailedRunEndsWithItsResult) {
  const std::string isp = PackedIsp({Package("new", 27, "1.12", 'N')});
  for (const char* mode : {"FULLAUTO", "AUTO"}) {
    const ProcessResult result = Isp(isp, std::string("7 ") + mode, 20);  // no COM7
    EXPECT_EQ(result.status, 2) << mode << "\n" << result.out;
    EXPECT_EQ(LastLine(result.out), "exit code 2") << mode;
  }
}

}  // namespace
