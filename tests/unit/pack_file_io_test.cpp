// SPDX-License-Identifier: GPL-2.0-or-later
// The packaging tool's file rules: what it reads whole and what it writes over.

#include "pack/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace isp::test {
namespace {

namespace fs = std::filesystem;

// Exercises three file helpers against real files in a fresh temporary folder. CheckOutputPath
// answers with an empty string when a path may be written, and otherwise with a refusal that
// quotes the path. ReadWholeFile and WriteFileAtomically report failure through an error text,
// which the tests search for its telling phrase.
TEST(PackOutputPath, OnlyARegularFileOrANewNameMayBeWritten) {
  TempDir dir;
  std::ofstream(dir.File("regular")) << "x";
  fs::create_directory(dir.File("folder"));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.File("regular"), dir.File("link"));
  fs::create_symlink(dir.File("folder"), dir.File("folder-link"));
  // The target is never created, so following the link would make this look like a new name; it
  // has to be refused as a link.
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));

  const struct {
    std::string name;
    std::string refusal;  // empty: may be written
  } cases[] = {
      {"regular", ""},
      {"new", ""},
      {"folder", "it is a folder"},
      {"fifo", "it is a FIFO, not a regular file"},
      {"link", "it is a symbolic link"},
      {"folder-link", "it is a symbolic link"},
      {"dangling", "it is a symbolic link"},
  };
  for (const auto& c : cases) {
    const std::string refused = pack::CheckOutputPath(dir.File(c.name));
    if (c.refusal.empty()) {
      EXPECT_EQ(refused, "") << c.name;
    } else {
      EXPECT_NE(refused.find(c.refusal), std::string::npos) << c.name << ": " << refused;
      EXPECT_NE(refused.find(dir.File(c.name)), std::string::npos) << refused;
    }
  }
  EXPECT_NE(pack::CheckOutputPath("/dev/null").find("character device"), std::string::npos);
}

TEST(PackReadWholeFile, RefusesAFileLargerThanTheLimit) {
  TempDir dir;
  std::ofstream(dir.File("ten")) << "0123456789";
  std::string error;
  // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9.
  const auto read = pack::ReadWholeFile(dir.File("ten"), error, 10);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->size(), 10u);
  EXPECT_FALSE(pack::ReadWholeFile(dir.File("ten"), error, 9).has_value());
  EXPECT_NE(error.find("it is larger than 9 bytes"), std::string::npos) << error;
  EXPECT_FALSE(pack::ReadWholeFile(dir.File("none"), error).has_value());
  EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

TEST(PackWriteFileAtomically, ReplacesARegularFileWithTheGivenPermissions) {
  TempDir dir;
  const std::string out = dir.File("out");
  std::ofstream(out) << "old";
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // The mode has no owner write bit, so the result shows that the given permissions are set
  // exactly, even on a file that can't be written afterwards.
  const auto mode = fs::perms::owner_read | fs::perms::owner_exec;
  const pack::FileResult written = pack::WriteFileAtomically(out, bytes, mode);
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_EQ(fs::file_size(out), 3u);
  EXPECT_EQ(fs::status(out).permissions(), mode);
  // One entry in the folder means that the write left no temporary file beside the output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  const pack::FileResult missingFolder = pack::WriteFileAtomically(dir.File("no/out"), bytes);
  EXPECT_FALSE(missingFolder.ok);
  EXPECT_NE(missingFolder.error.find("no such folder"), std::string::npos) << missingFolder.error;
}

}  // namespace
}  // namespace isp::test
