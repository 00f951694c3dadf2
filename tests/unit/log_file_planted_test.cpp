// SPDX-License-Identifier: GPL-2.0-or-later
// The run log and the trace refuse what someone else planted in their folder
// (a link, a FIFO, a device, another user's file, a folder others can write)
// with one warning, write nothing through it, and never wait: neither for a
// FIFO's reader nor for a folder lock that another process holds.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/log_file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace isp {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far above the few milliseconds a line may take, far below the test's time-out.
constexpr auto kRescueAfter = std::chrono::seconds(3);
constexpr auto kNoWait = std::chrono::seconds(1);
constexpr uid_t kOtherUser = 65534;
const std::string kVictimText = "the victim's own text\n";

using test::Contents;
using test::CountOf;

// Does `rescue` after a while unless dismissed first: a regression that waits
// then fails on its time instead of hanging the test.
class Rescue {
 public:
  explicit Rescue(std::function<void()> rescue)
      : thread_([this, rescue = std::move(rescue)] {
          const auto until = Clock::now() + kRescueAfter;
          while (!dismissed_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          if (!dismissed_) rescue();
        }) {}
  ~Rescue() {
    dismissed_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> dismissed_{false};
  std::thread thread_;
};

struct Planted {
  const char* name;
  // Plants something in `folder` (the state folder) or in its place; `victim`
  // is a file of somebody else's that must stay as it is.
  std::function<void(const fs::path& folder, const fs::path& victim)> plant;
  const char* reason;  // part of the warning
};

const Planted kPlanted[] = {
    {"LinkToAnotherFile",
     [](const fs::path& folder, const fs::path& victim) { fs::create_symlink(victim, folder / "isp.log"); },
     "symbolic link"},
    {"LinkedFolder",
     [](const fs::path& folder, const fs::path& victim) {
       fs::create_symlink(victim.parent_path(), folder);
       fs::create_symlink(victim, victim.parent_path() / "isp.log");
     },
     "symbolic link"},
    {"FifoWithoutReader", [](const fs::path& folder, const fs::path&) { ::mkfifo((folder / "isp.log").c_str(), 0600); },
     "FIFO"},
    {"FolderOthersCanWrite", [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms::all); },
     "others than its owner can write it"},
    {"AnotherUsersFile",
     [](const fs::path& folder, const fs::path&) {
       std::ofstream(folder / "isp.log") << "";
       ASSERT_EQ(::chown((folder / "isp.log").c_str(), kOtherUser, kOtherUser), 0);
     },
     "belongs to user 65534"},
    {"AnotherUsersFolder",
     [](const fs::path& folder, const fs::path&) { ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0); },
     "belongs to user 65534"},
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

class LogFilePlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(LogFilePlanted, IsRefusedWithOneWarningAndNoWait) {
  const Planted& planted = GetParam();
  if (std::string(planted.name).rfind("AnotherUsers", 0) == 0 && ::geteuid() != 0) {
    GTEST_SKIP() << "making another user's file needs root";
  }
  test::TempDir dir;
  const fs::path state = dir.path() / "state";
  const fs::path folder = state / "isp";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path victim = elsewhere / "victim";
  std::ofstream(victim) << kVictimText;
  if (std::string(planted.name) != "LinkedFolder") fs::create_directories(folder);
  fs::create_directories(state);
  planted.plant(folder, victim);
  // A FIFO's writer waits for a reader: the rescue is one that comes late.
  // It stays open to the end, so a line written into the FIFO meets a reader.
  std::atomic<int> reader{-1};
  Rescue rescue([&] {
    if (fs::is_fifo(fs::symlink_status(folder / "isp.log"))) {
      reader = ::open((folder / "isp.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
  });

  std::ostringstream warnings;
  LogFile log(folder / "isp.log", 1 << 20, 1, warnings);
  const auto start = Clock::now();
  const bool first = log.Append("one line");
  const bool second = log.Append("another line");
  EXPECT_LT(Clock::now() - start, kNoWait);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(log.Failed());
  EXPECT_EQ(CountOf(warnings.str(), "isp: warning:"), 1) << warnings.str();
  EXPECT_NE(warnings.str().find(planted.reason), std::string::npos) << warnings.str();
  EXPECT_NE(warnings.str().find("the run goes on without it"), std::string::npos) << warnings.str();
  EXPECT_EQ(Contents(victim), kVictimText);
  if (reader >= 0) ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogFilePlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogFileFolder, IsMadeForItsOwnerAlone) {
  test::TempDir dir;
  std::ostringstream warnings;
  const fs::path folder = dir.path() / "state" / "isp";
  LogFile log(folder / "isp.log", 1 << 20, 1, warnings);
  ASSERT_TRUE(log.Append("a line"));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((folder / "isp.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(warnings.str(), "");
}

TEST(LogFileFolder, ALockHeldElsewhereIsNotWaitedFor) {
  test::TempDir dir;
  const fs::path path = dir.path() / "isp.log";
  const int holder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::ostringstream warnings;
  {
    Rescue rescue([&] { (void)::flock(holder, LOCK_UN); });
    LogFile log(path, 1 << 20, 1, warnings);
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(log.Append("line " + std::to_string(i)));
    EXPECT_LT(Clock::now() - start, kNoWait);
  }
  ::close(holder);
  EXPECT_EQ(CountOf(Contents(path), "\n"), 3);
  EXPECT_EQ(CountOf(warnings.str(), "isp: warning:"), 1) << warnings.str();
  EXPECT_NE(warnings.str().find("held elsewhere"), std::string::npos) << warnings.str();
}

}  // namespace
}  // namespace isp
