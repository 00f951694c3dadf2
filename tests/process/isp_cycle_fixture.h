// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whole programming cycles as a script runs them: packages built with
// isp-pack, a copy of isp carrying them, and `isp PORT MODE` against a device
// simulated on a pseudo-terminal (isp-devsim) aliased COM1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/devsim_process.h"
#include "support/shell_run.h"

namespace isp::test {

// Pages of the B50 programs the packages carry.
inline constexpr int kB50Pages = 50;
inline constexpr int kPageBytes = 128;
// A panel: its route waits for its challenge line without a limit.
inline constexpr int kPanelType = 53;

class IspCycleProcess : public ::testing::Test {
 protected:
  IspCycleProcess() {
    std::random_device entropy;
    dir = std::filesystem::temp_directory_path() / ("isp-cycle-" + std::to_string(entropy()));
    std::filesystem::create_directories(dir / "ports");
    std::filesystem::create_directories(dir / "locks");
  }
  ~IspCycleProcess() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }

  // Package data of a B50 program for `type`; the bytes follow from `fill`.
  // `more`: further isp-pack options (another --kind, a --language).
  std::string Package(const std::string& name, int type, const std::string& version, char fill,
                      const std::string& more = {}) {
    std::ofstream(File(name + ".bin"), std::ios::binary) << std::string(kB50Pages * kPageBytes, fill);
    EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " build --family B50 --image " + Quote(File(name + ".bin")) +
                       " --out " + Quote(File(name + ".dat")) +
                       (more.find("--kind") == std::string::npos ? " --kind 3" : "") + " --type " + std::to_string(type) +
                       " --version " + version + " --date 2026-11-30 --description Cycle" + more)
                  .status,
              0);
    return File(name + ".dat");
  }

  // A copy of isp carrying these packages, in order.
  std::string PackedIsp(const std::vector<std::string>& packages) {
    std::string cmd = Quote(ISP_PACK_BINARY) + " append " + Quote(ISP_BINARY) + " --out " + Quote(File("isp"));
    for (const std::string& data : packages) {
      EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " seal " + Quote(data) + " --family B50 --out " + Quote(data + ".ctr")).status, 0);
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
                    " ISP_LOCK_DIR=" + Quote(File("locks")) + " timeout " + std::to_string(seconds) + " " + Quote(isp) + " " + args);
  }

  std::filesystem::path dir;
};

}  // namespace isp::test
