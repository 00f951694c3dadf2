// SPDX-License-Identifier: GPL-2.0-or-later
// The run log's file: appended line by line, rotated at its limit, and never
// a reason for a run to fail (one warning, then silence).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "app/log_file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

using test::Contents;
using test::CountOf;

TEST(LogFile, RotatesAtTheLimitAndKeepsTheOlderFiles) {
  test::TempDir dir;
  std::ostringstream warnings;
  const fs::path path = dir.path() / "sub" / "isp.log";  // the folder is made
  LogFile log(path, 100, 2, warnings);
  const std::string line(39, 'x');  // 40 bytes with the line end
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(log.Append(line));
  // 3 lines pass the limit: 120, rotate, 120, rotate, 120 -> two rotations,
  // and the third line of each file is the one that crossed it.
  EXPECT_EQ(fs::file_size(path), 120u);
  EXPECT_EQ(fs::file_size(fs::path(path.string() + ".1")), 120u);
  EXPECT_EQ(fs::file_size(fs::path(path.string() + ".2")), 120u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.Append(line));
  EXPECT_FALSE(fs::exists(path.string() + ".3"));  // only two are kept
  EXPECT_EQ(warnings.str(), "");
}

TEST(LogFile, AFolderThatCannotBeMadeGivesOneWarning) {
  test::TempDir dir;
  std::ofstream(dir.File("plain")) << "a file, not a folder";
  std::ostringstream warnings;
  LogFile log(dir.path() / "plain" / "isp" / "isp.log", 1000, 1, warnings);
  EXPECT_FALSE(log.Append("one"));
  EXPECT_FALSE(log.Append("two"));
  EXPECT_TRUE(log.Failed());
  EXPECT_EQ(CountOf(warnings.str(), "isp: warning:"), 1) << warnings.str();
  EXPECT_EQ(CountOf(warnings.str(), "\n"), 1);
  EXPECT_NE(warnings.str().find("the run goes on"), std::string::npos);
}

TEST(LogFile, AWriteThatFailsStopsTheLogWithOneWarning) {
  test::TempDir dir;
  std::ostringstream warnings;
  LogFile log(dir.path() / "isp.log", 1000, 1, warnings);
  ASSERT_TRUE(log.Append("fits"));
  // A file-size limit stands for a full disk: the next write fails with EFBIG.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = before;
  tight.rlim_cur = 5;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool first = log.Append("one");
  const bool second = log.Append("two");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(CountOf(warnings.str(), "isp: warning:"), 1) << warnings.str();
  EXPECT_NE(warnings.str().find("cannot write"), std::string::npos) << warnings.str();
}

TEST(LogFile, TwoWritersOfOneFileKeepTheirLinesWhole) {
  test::TempDir dir;
  std::ostringstream warnings;
  const fs::path path = dir.path() / "isp.log";
  LogFile first(path, 1 << 20, 1, warnings);
  LogFile second(path, 1 << 20, 1, warnings);
  for (int i = 0; i < 50; ++i) {
    first.Append("first " + std::to_string(i));
    second.Append("second " + std::to_string(i));
  }
  const std::string text = Contents(path);
  EXPECT_EQ(CountOf(text, "\n"), 100);
  EXPECT_EQ(CountOf(text, "first "), 50);
  EXPECT_EQ(CountOf(text, "second "), 50);
}

TEST(StateFolder, FollowsXdgStateHomeThenHome) {
  EXPECT_EQ(StateFolder("/var/state", "/home/op"), fs::path("/var/state/isp"));
  EXPECT_EQ(StateFolder(nullptr, "/home/op"), fs::path("/home/op/.local/state/isp"));
  EXPECT_EQ(StateFolder("", "/home/op"), fs::path("/home/op/.local/state/isp"));
  EXPECT_EQ(StateFolder("relative", "/home/op"), fs::path("/home/op/.local/state/isp"));
  EXPECT_EQ(StateFolder(nullptr, nullptr), fs::path());
}

}  // namespace
}  // namespace isp
