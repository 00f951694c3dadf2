// SPDX-License-Identifier: GPL-2.0-or-later
// Settings files named from outside are read only when they are small regular
// files: a FIFO without a writer, a device that never ends, a huge file are
// refused at once with the reason.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "common/settings_file.h"
#include "common/shared_values_json.h"
#include "packages/service_marker.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

// The expected error texts spell this limit out as "16 bytes", so they must change with it.
constexpr std::size_t kLimit = 16;

// The path comes from a function and not from a plain string, because the file can be made only
// once the running test has its own folder.
struct FileCase {
  const char* name;
  std::function<std::string(const test::TempDir&)> make;  // returns the path
  bool ok;
  std::string_view error;
};

std::string WriteText(const test::TempDir& dir, const std::string& text) {
  const std::string path = dir.File("settings");
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // the path is used. A second call in the same folder replaces the earlier text.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class SettingsFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, ReadsOnlySmallRegularFiles) {
  test::TempDir dir;
  const SettingsFileRead read = ReadSettingsFile(GetParam().make(dir), kLimit);
  EXPECT_EQ(read.ok, GetParam().ok);
  // Compared whole, so a successful read must leave the error empty.
  EXPECT_EQ(read.error, GetParam().error);
  if (read.ok) {
    EXPECT_LE(read.content.size(), kLimit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsFile,
    ::testing::Values(
        FileCase{"Small", [](const test::TempDir& d) { return WriteText(d, "seven b"); }, true, ""},
        FileCase{"AtTheLimit", [](const test::TempDir& d) { return WriteText(d, std::string(kLimit, 'x')); },
                 true, ""},
        FileCase{"OneByteMore",
                 [](const test::TempDir& d) { return WriteText(d, std::string(kLimit + 1, 'x')); }, false,
                 "is larger than 16 bytes"},
        FileCase{"Missing", [](const test::TempDir& d) { return d.File("none"); }, false, "cannot be read"},
        FileCase{"Folder", [](const test::TempDir& d) { return d.path().string(); }, false,
                 "is not a regular file"},
        FileCase{"FifoWithoutWriter",
                 [](const test::TempDir& d) {
                   const std::string path = d.File("fifo");
                   // EXPECT and not ASSERT, since the latter returns without a value, which a
                   // function returning a path cannot do. Opening a FIFO for reading normally
                   // waits for a writer, so a plain blocking open would hang the test in this
                   // case.
                   EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                   return path;
                 },
                 false, "is not a regular file"},
        FileCase{"EndlessDevice", [](const test::TempDir&) { return std::string("/dev/zero"); }, false,
                 "is not a regular file"},
        FileCase{"HugeSparseFile",
                 [](const test::TempDir& d) {
                   const std::string path = WriteText(d, "");
                   // Sets the length to 1 GiB without writing the data, which keeps the case
                   // quick; the size alone must lead to the refusal.
                   std::filesystem::resize_file(path, 1ull << 30);
                   return path;
                 },
                 false, "is larger than 16 bytes"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(SettingsFile, SharedValuesFromAnEndlessDeviceAreRefusedWithTheReason) {
  const SharedValuesResult result = SharedValuesFromJsonFile("/dev/zero");
  EXPECT_FALSE(result.values);
  EXPECT_NE(result.error.find("is not a regular file"), std::string::npos) << result.error;
}

TEST(SettingsFile, AServiceMarkerThatIsAFifoIsNoMarker) {
  test::TempDir dir;
  const std::string path = dir.File("marker");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(ServiceMarkerPresent(path, "SERVICE!!"));
}

TEST(SettingsFile, TheServiceMarkerHoldsExactlyItsText) {
  test::TempDir dir;
  EXPECT_TRUE(ServiceMarkerPresent(WriteText(dir, "SERVICE!!"), "SERVICE!!"));
  // Nothing is trimmed: the line break makes ten bytes out of nine, and that is enough for a no.
  EXPECT_FALSE(ServiceMarkerPresent(WriteText(dir, "SERVICE!!\n"), "SERVICE!!"));
  EXPECT_FALSE(ServiceMarkerPresent(WriteText(dir, "SERVICE"), "SERVICE!!"));
}

}  // namespace
}  // namespace isp
