// SPDX-License-Identifier: GPL-2.0-or-later
// A far end that floods the line as fast as a pseudo-terminal takes it, with
// boot-loader prompts or with random bytes, and with the link trace on or
// off: `isp 1 AUTO --deadline 2` still ends, at a wait's own limit or at
// the deadline, and the processor
// time it spent stays within the time it ran.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process/isp_cycle_fixture.h"

namespace isp::test {
namespace {

using Clock = std::chrono::steady_clock;

// A B50 boot loader that answers with "?" prompts: the flood of prompts
// takes it through its entry to the wait for the ready word.
constexpr int kPromptType = 118;
// A run ends within this of its deadline, or of the wait's own limit, on a
// loaded machine; a run that outran them lasted until it was killed.
constexpr double kEndSlackSeconds = 4.0;
constexpr std::size_t kChunk = 4096;

// A pseudo-terminal aliased COM1 whose far end writes `prompts` ("?") or
// random bytes as fast as the line takes them, until it is destroyed.
class FloodingLine {
 public:
  FloodingLine(const std::filesystem::path& ports, bool prompts) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::filesystem::create_symlink(ptsname(master_), ports / "COM1");
    writer_ = std::thread([this, prompts] { Flood(prompts); });
  }
  ~FloodingLine() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (master_ >= 0) ::close(master_);
  }
  bool Ready() const { return writer_.joinable(); }

 private:
  void Flood(bool prompts) {
    std::mt19937 dice(7);
    std::vector<uint8_t> chunk(kChunk, '?');
    std::vector<uint8_t> drain(kChunk);
    while (!stop_) {
      if (!prompts) {
        for (uint8_t& b : chunk) b = static_cast<uint8_t>(dice());
      }
      pollfd p{master_, POLLOUT | POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      if ((p.revents & POLLIN) != 0) (void)::read(master_, drain.data(), drain.size());
      if ((p.revents & POLLOUT) != 0) (void)::write(master_, chunk.data(), chunk.size());
      // No one has the other end open yet: the write fails until the tool opens it.
      if ((p.revents & (POLLHUP | POLLERR)) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct FloodCase {
  const char* name;
  bool prompts;
  bool trace;
  int deadlineSeconds;
  // When the run ends at the latest: the prompts take the entry to a wait
  // with a limit of its own (about 1.5 s in), which ends it long before
  // the deadline; random bytes keep it at a wait that only the deadline ends.
  double endsBySeconds;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class IspFlood : public IspCycleProcess, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(IspFlood, EndsAtItsLimitOrTheDeadline) {
  const FloodCase& c = GetParam();
  const std::string isp = PackedIsp({Package("module", kPromptType, "1.12", 'M')});
  FloodingLine line(dir / "ports", c.prompts);
  ASSERT_TRUE(line.Ready());
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = Clock::now();
  const ProcessResult result =
      RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + Quote(File("home")) +
               " XDG_STATE_HOME=" + Quote(File("state")) + " ISP_TRACE=" + (c.trace ? "1" : "0") +
               " ISP_COM_DIR=" + Quote(File("ports")) + " timeout 60 " + Quote(isp) + " 1 AUTO --deadline " +
               std::to_string(c.deadlineSeconds));
  const auto took = Clock::now() - start;
  const double cpu = ChildrenCpuSeconds() - cpuBefore;
  const double wall = std::chrono::duration<double>(took).count();
  EXPECT_TRUE(result.status == 3 || result.status == 4) << result.out;
  EXPECT_NE(result.out.find("exit code "), std::string::npos) << result.out;
  EXPECT_LT(wall, c.endsBySeconds) << result.out;
  // One thread reads the line: it cannot spend more than the time it ran.
  EXPECT_LT(cpu, wall + 1.0) << "processor " << cpu << " s in " << wall << " s";
  EXPECT_EQ(std::filesystem::exists(dir / "state" / "isp" / "trace.log"), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Floods, IspFlood,
                         ::testing::Values(FloodCase{"Prompts", true, false, 10, kEndSlackSeconds},
                                           FloodCase{"PromptsTraced", true, true, 10, kEndSlackSeconds},
                                           FloodCase{"RandomBytes", false, false, 3, 3 + kEndSlackSeconds},
                                           FloodCase{"RandomBytesTraced", false, true, 3, 3 + kEndSlackSeconds}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace isp::test
