// SPDX-License-Identifier: GPL-2.0-or-later
// The lock files other serial programs honour: what a lock file's text says,
// and taking, refusing and clearing locks in a folder of the test's own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/linux/uucp_lock.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

TEST(LockPid, ReadsTheFormsOtherProgramsWriteAndNothingElse) {
  const struct {
    std::string text;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234},
      {"1234", 1234},
      {"     42 minicom alice\n", 42},
      {"\t77\r\n", 77},
      {std::string("\x39\x05\x00\x00", 4), 1337},  // binary, little-endian
      {"4194304\n", 4194304},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"garbage\n", std::nullopt},
      {"12ab\n", std::nullopt},
      {"-5\n", std::nullopt},
      {"+5\n", std::nullopt},
      {"0\n", std::nullopt},
      {"4194305\n", std::nullopt},
      {"99999999999\n", std::nullopt},
      {std::string("\x00\x00\x00\x00", 4), std::nullopt},
      {std::string("\xff\xff\xff\xff", 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLockPid(c.text), c.pid) << "\"" << c.text << "\"";
}

TEST(LockFolder, TheSettingWinsAndTheDefaultIsTheSystemsFolder) {
  EXPECT_EQ(LockFolderFrom("/tmp/locks"), fs::path("/tmp/locks"));
  const fs::path fallback = LockFolderFrom(nullptr);
  EXPECT_TRUE(fallback.empty() || fallback == "/run/lock" || fallback == "/var/lock") << fallback;
  EXPECT_EQ(LockFolderFrom(""), fallback);
}

class UucpLockTest : public ::testing::Test {
 protected:
  UucpLockTest() {
    std::ofstream(device()) << "";  // stands for the device node; only its name counts
  }
  fs::path device() const { return temp.path() / "ttyUSB9"; }
  fs::path lockFile() const { return temp.path() / "LCK..ttyUSB9"; }
  std::string Content() const {
    std::ifstream in(lockFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string AsciiPid(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
  }
  test::TempDir temp;
};

TEST_F(UucpLockTest, TakesTheLockInTheAsciiFormAndClearsIt) {
  UucpLock lock(temp.path());
  std::string problem;
  ASSERT_TRUE(lock.Acquire(device(), problem)) << problem;
  EXPECT_EQ(Content(), AsciiPid(getpid()));
  // A link to the device locks the same name.
  const fs::path link = temp.path() / "COM5";
  fs::create_symlink(device(), link);
  UucpLock second(temp.path());
  EXPECT_TRUE(second.Acquire(link, problem)) << "this process's own lock";
  second.Release();
  EXPECT_EQ(Content(), AsciiPid(getpid())) << "the other object's lock stays";
  // Taken again for the same device (a reopen at another rate): kept as it is.
  EXPECT_TRUE(lock.Acquire(device(), problem));
  EXPECT_TRUE(lock.Held());
  lock.Release();
  EXPECT_FALSE(fs::exists(lockFile()));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2) << "no temporary file";
}

TEST_F(UucpLockTest, ALiveProcesssLockMakesItBusyAndStaysWhereItIs) {
  const pid_t holder = fork();
  if (holder == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  std::ofstream(lockFile()) << AsciiPid(holder);
  UucpLock lock(temp.path());
  std::string problem;
  EXPECT_FALSE(lock.Acquire(device(), problem));
  EXPECT_NE(problem.find("busy: "), std::string::npos) << problem;
  EXPECT_NE(problem.find("held by process " + std::to_string(holder) + " ("), std::string::npos) << problem;
  EXPECT_NE(problem.find(lockFile().string()), std::string::npos) << problem;
  EXPECT_EQ(Content(), AsciiPid(holder));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // Its process gone, the lock is stale.
  EXPECT_TRUE(lock.Acquire(device(), problem)) << problem;
  EXPECT_EQ(Content(), AsciiPid(getpid()));
}

TEST_F(UucpLockTest, SomethingElseInTheLocksPlaceIsNeverFollowedOrRemoved) {
  const fs::path target = temp.path() / "precious";
  std::ofstream(target) << AsciiPid(1);
  fs::create_symlink(target, lockFile());
  UucpLock lock(temp.path());
  std::string problem;
  EXPECT_FALSE(lock.Acquire(device(), problem));
  EXPECT_NE(problem.find("is no lock file"), std::string::npos) << problem;
  EXPECT_TRUE(fs::is_symlink(lockFile()));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(UucpLockTest, ReleaseLeavesALockThatIsNoLongerItsOwn) {
  UucpLock lock(temp.path());
  std::string problem;
  ASSERT_TRUE(lock.Acquire(device(), problem));
  std::ofstream(lockFile(), std::ios::trunc) << AsciiPid(1);  // another program took over
  lock.Release();
  EXPECT_EQ(Content(), AsciiPid(1));
}

// Another program creates its lock file first and writes its number after:
// an empty lock of a moment ago is being written, an old one is stale.
TEST_F(UucpLockTest, AFreshEmptyLockIsBeingWrittenAnOldOneIsStale) {
  std::ofstream(lockFile()) << "";
  UucpLock lock(temp.path());
  std::string problem;
  EXPECT_FALSE(lock.Acquire(device(), problem));
  EXPECT_NE(problem.find("is being locked by another program"), std::string::npos) << problem;
  EXPECT_TRUE(fs::exists(lockFile()));
  EXPECT_EQ(Content(), "");
  fs::last_write_time(lockFile(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
  EXPECT_TRUE(lock.Acquire(device(), problem)) << problem;
  EXPECT_EQ(Content(), AsciiPid(getpid()));
}

TEST_F(UucpLockTest, WithoutAFolderNothingIsWritten) {
  UucpLock lock;
  std::string problem;
  EXPECT_TRUE(lock.Acquire(device(), problem));
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(fs::exists(lockFile()));
}

}  // namespace
}  // namespace isp
