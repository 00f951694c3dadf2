// SPDX-License-Identifier: GPL-2.0-or-later
// The built programs run as a script runs them: exit status, the printed exit
// code, the headless package listing, and the packer's output consumed by isp.

#include <gtest/gtest.h>
#include <sys/wait.h>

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

// The tests compose shell command lines, run them through RunShell and check the exit status and
// the printed text. The fixture owns a scratch directory, and PackedIsp fills it by driving the
// packer through build, seal and append until an executable with packages stands there. The tests
// then run that copy or the plain executable, and two of them read the bytes back to search or
// shorten them.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class IspProcess : public ::testing::Test {
 protected:
  IspProcess() {
    std::random_device entropy;
    // The random number keeps test processes that run at the same time out of each other's
    // directories.
    dir = std::filesystem::temp_directory_path() / ("isp-process-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir);
  }
  ~IspProcess() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  // A copy of isp carrying P448 packages for the given device types.
  std::string PackedIsp(const std::vector<int>& types) {
    // The append command grows by one --container per type and runs last, once every container
    // exists. The order of the types is therefore the order in the listing.
    std::string cmd = Quote(ISP_PACK_BINARY) + " append " + Quote(ISP_BINARY) + " --out " + Quote(File("isp"));
    int index = 0;
    for (int type : types) {
      // Counts from 1 and goes into file names, version and date alike: the second type gets
      // version 1.02 and date 2026-10-02. The date has room for one digit, so at most nine types
      // fit.
      const std::string n = std::to_string(++index);
      // Each image is 57,344 equal bytes, 'B' for the first and 'C' for the second, so packages
      // differ in content. The temporary stream closes at the end of the statement, before the
      // packer reads the file.
      std::ofstream(File(n + ".bin"), std::ios::binary) << std::string(448 * 128, static_cast<char>('A' + index));
      EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " build --family P448 --image " + Quote(File(n + ".bin")) +
                    " --out " + Quote(File(n + ".dat")) + " --kind 3 --type " + std::to_string(type) +
                    " --version 1.0" + n + " --date 2026-10-0" + n + " --description Build" + n).status, 0);
      EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " seal " + Quote(File(n + ".dat")) + " --family P448 --out " +
                    Quote(File(n + ".ctr"))).status, 0);
      cmd += " --container " + Quote(File(n + ".ctr"));
    }
    EXPECT_EQ(RunShell(cmd).status, 0);
    return File("isp");
  }

  std::filesystem::path dir;
};

// The scan would take our own code for a package if the marker stood in it.
TEST_F(IspProcess, ExecutableNeverHoldsTheContainerMarker) {
  std::vector<uint8_t> marker;
  // The marker is the primes from 167 to 251 in rising order, one byte each, worked out here by
  // trial division.
  for (int candidate = 167; candidate <= 251; ++candidate) {
    bool prime = true;
    for (int d = 2; d * d <= candidate; ++d) prime = prime && candidate % d != 0;
    if (prime) marker.push_back(static_cast<uint8_t>(candidate));
  }
  ASSERT_EQ(marker.size(), 16u);
  std::vector<uint8_t> binary = ReadAll(ISP_BINARY);
  // In an empty file the search would return the end at once and the check below would pass
  // without having looked at anything.
  ASSERT_GT(binary.size(), 0u);
  EXPECT_EQ(std::search(binary.begin(), binary.end(), marker.begin(), marker.end()), binary.end());
}

TEST_F(IspProcess, ExitCodeWithoutPackages) {
  struct Case {
    std::string args;
    int status;
    std::string lastLine;
  };
  const Case cases[] = {
      {"5 FULLAUTO", 1, "exit code 1"},
      {"5 AUTO", 1, "exit code 1"},
      {"5 whatever", 1, "exit code 1"},
      {"5", 1, "No firmware package is loaded."},
      // Without a screen a mode word after no port is refused before anything loads.
      {"0 AUTO", 64, ""},
      {"COM3 AUTO", 64, ""},
  };
  for (const Case& c : cases) {
    ProcessResult result = RunShell(Quote(ISP_BINARY) + " " + c.args);
    EXPECT_EQ(result.status, c.status) << c.args;
    EXPECT_EQ(LastLine(result.out), c.lastLine) << c.args;
  }
}

TEST_F(IspProcess, ListsWhatThePackerAppended) {
  const std::string isp = PackedIsp({53, 56});
  ProcessResult result = RunShell(Quote(isp) + " --list");
  EXPECT_EQ(result.status, 0);
  // The whole output is compared, so order and spacing count too. The first package appended is
  // the current one.
  EXPECT_EQ(result.out,
            "Packages:\n"
            " 1: Panel 53 v1.01 2026-10-01 Build1\n"
            " 2: Keypad 56 v1.02 2026-10-02 Build2 (W78E365)\n"
            "Current package:\n"
            "  Panel 53\n"
            "   v1.01 2026-10-01 Build1\n");

  // There is no COM7 here: the cycle cannot open its port.
  ProcessResult automatic = RunShell(Quote(isp) + " 7 AUTO");
  EXPECT_EQ(automatic.status, 2);
  EXPECT_EQ(LastLine(automatic.out), "exit code 2");
}

// A copy cut short in the second package still offers the first.
TEST_F(IspProcess, TruncatedExecutableKeepsTheWholePackages) {
  const std::string isp = PackedIsp({53, 56});
  std::vector<uint8_t> bytes = ReadAll(isp);
  // A sealed P448 container takes 59,224 bytes, so losing 1000 from the end cuts into the last one
  // and leaves the first whole.
  bytes.resize(bytes.size() - 1000);
  {
    // The block closes the stream before the copy is run: its bytes must be flushed, and Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream out(File("cut"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file made by ofstream has no execute permission, so without this the shell could not start
  // the copy.
  std::filesystem::permissions(File("cut"), std::filesystem::perms::owner_all);
  ProcessResult result = RunShell(Quote(File("cut")) + " --list");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(" 1: Panel 53"), std::string::npos);
  EXPECT_EQ(result.out.find(" 2: "), std::string::npos);
}

TEST_F(IspProcess, RefusesDamagedSharedValues) {
  std::ofstream(File("values.json")) << "{\"container\": {}}";
  // The variable is set for this one command only. The file is well-formed JSON, but its container
  // object is empty.
  ProcessResult result = RunShell("ISP_SHARED_VALUES=" + Quote(File("values.json")) + " " + Quote(ISP_BINARY) +
                             " 4 AUTO");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(LastLine(result.out), "exit code 1");
}

}  // namespace
