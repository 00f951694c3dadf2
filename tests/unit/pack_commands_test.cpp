// SPDX-License-Identifier: GPL-2.0-or-later
// The packaging tool's commands as a release engineer runs them.

#include <gtest/gtest.h>

#include <sstream>

#include "pack/commands.h"
#include "pack/package_report.h"
#include "support/package_files.h"

namespace isp::test {
namespace {

class PackCommands : public ::testing::Test {
 protected:
  pack::CommandResult Run(std::vector<std::string> args) {
    // Drops the text of the previous command, so output holds what the last one printed and can be
    // compared whole.
    output.str("");
    return pack::RunCommand(args, output);
  }
  TempDir dir;
  std::ostringstream output;
};

TEST_F(PackCommands, BuildSealAppendList) {
  // 448 * 128 = 57344 bytes is exactly what family P448 takes, so the build needs no --pad.
  WriteBytes(dir.File("app.bin"), RandomBytes(448 * 128, 3));
  WriteBytes(dir.File("isp"), std::vector<uint8_t>(1000, 0x90));
  ASSERT_TRUE(Run({"build", "--family", "P448", "--image", dir.File("app.bin"), "--out", dir.File("p.dat"),
                   "--kind", "5", "--type", "53", "--version", "1.23", "--date", "2026-10-01",
                   "--description", "Panel", "--language", "1"}).ok());
  ASSERT_TRUE(Run({"seal", dir.File("p.dat"), "--family", "P448", "--out", dir.File("p.ctr")}).ok());
  // Each command needs a file written by the one before it, so the order is fixed. The same
  // container goes in twice, once as a numbered package and once as the named resource CMPAK2, and
  // the list must show both.
  ASSERT_TRUE(Run({"append", dir.File("isp"), "--out", dir.File("isp2"), "--container", dir.File("p.ctr"),
                   "--resource", "CMPAK2=" + dir.File("p.ctr")}).ok());
  ASSERT_TRUE(Run({"list", dir.File("isp2")}).ok());
  EXPECT_EQ(output.str(),
            " 1  P448  type 53  Panel 53 v1.23 2026-10-01 Panel\n"
            "resource CMPAK2  P448  type 53  Panel 53 v1.23 2026-10-01 Panel\n");
}

TEST_F(PackCommands, ErrorsAreClearAndLeaveNoOutput) {
  WriteBytes(dir.File("short.bin"), RandomBytes(1000, 1));
  WriteBytes(dir.File("odd.dat"), RandomBytes(1000, 1));
  WriteBytes(dir.File("isp"), std::vector<uint8_t>(1000, 0x90));
  std::vector<uint8_t> damaged = Seal(MakePackageData(Family::B50, std::nullopt));
  // One bit changed after sealing leaves the size as it was, so it is the container check that has
  // to refuse the file.
  damaged[100] ^= 1;
  WriteBytes(dir.File("damaged.ctr"), damaged);

  struct Case {
    std::vector<std::string> args;
    std::string error;
    // True when the call itself is malformed, such as a missing option or an unknown command;
    // false when the call is well formed but its family, file or data is refused.
    bool usage;
  };
  // The cases that name an output share this path, and it is looked for after each command, so a
  // failed command that still wrote something is caught at once.
  const std::string out = dir.File("out");
  const Case cases[] = {
      {{"build", "--family", "P448", "--image", dir.File("short.bin"), "--out", out},
       "image of 1000 bytes; family P448 takes exactly 57344 bytes", false},
      {{"build", "--family", "P449", "--image", dir.File("short.bin"), "--out", out},
       "unknown family \"P449\"", false},
      {{"build", "--family", "P448", "--image", dir.File("none.bin"), "--out", out}, "no such file", false},
      {{"build", "--family", "P448", "--image", dir.File("short.bin"), "--pad", "--out", out,
        "--kind", "3", "--type", "300", "--version", "1.00", "--date", "2026-01-01"},
       "identity:", false},
      {{"build", "--family", "P448", "--out", out}, "needs --family, --image and --out", true},
      {{"seal", dir.File("odd.dat"), "--family", "B50", "--out", out}, "data of 1000 bytes; family B50 holds 6471", false},
      {{"append", dir.File("isp"), "--out", out, "--container", dir.File("damaged.ctr")},
       "container 1: container check does not match", false},
      {{"append", dir.File("isp"), "--out", out, "--resource", "=x"}, "NAME=CONTAINER", true},
      {{"list", dir.File("missing")}, "no such file", false},
      {{"frobnicate"}, "unknown command", true},
      {{"seal", "--bogus"}, "unknown option --bogus", true},
  };
  for (const Case& c : cases) {
    pack::CommandResult result = Run(c.args);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(result.usageError, c.usage) << result.error;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args.front();
  }
  // No temporary file is left behind either.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

TEST_F(PackCommands, ShortImageIsPaddedWithErasedBytesOnRequest) {
  WriteBytes(dir.File("short.bin"), std::vector<uint8_t>(100, 0x11));
  ASSERT_TRUE(Run({"build", "--family", "R224", "--image", dir.File("short.bin"), "--pad", "--out",
                   dir.File("r.dat"), "--kind", "1", "--version", "1.00"}).ok());
  std::string error;
  std::ifstream in(dir.File("r.dat"), std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // R224 takes 224 * 128 = 28672 bytes, so 28572 bytes of padding follow the 100 given. Index 99
  // is the last image byte and index 100 the first one padded.
  ASSERT_EQ(data.size(), 28672u);
  EXPECT_EQ(data[99], 0x11);          // the image
  // The value is that of --kind 1 and replaces the image's own 0x11.
  EXPECT_EQ(data[0], 1);              // the identity block overlays offset 0 in this family
  EXPECT_EQ(data[100], 0xFF);         // erased flash after the image
  EXPECT_EQ(data.back(), 0xFF);
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// Listing many packages reads the file about once, not once per package.
TEST(PackReport, ListingManyPackagesReadsTheFileAboutOnce) {
  constexpr int kPackages = 60;
  TempDir dir;
  std::vector<std::vector<uint8_t>> containers;
  for (int i = 0; i < kPackages; ++i) containers.push_back(Seal(MakePackageData(Family::B50, Kind3(2), i + 1)));
  WriteExecutable(dir.File("isp"), containers);
  std::ostringstream listing;
  uint64_t bytesRead = 0;
  ASSERT_EQ(pack::ReportPackages(dir.File("isp"), BuiltInSharedValues(), listing, &bytesRead), "");
  // The 60th entry must be present, or a listing that stopped early would meet the read limit
  // without having done the work.
  EXPECT_NE(listing.str().find("60  B50  type 2"), std::string::npos) << listing.str();
  // Bytes before kScanStartOffset are left out, so they do not loosen the limit.
  const uint64_t packagesBytes = std::filesystem::file_size(dir.File("isp")) - kScanStartOffset;
  // Two passes over the packages are allowed however many there are; reading the whole area again
  // for each would cost about 60 times its size.
  EXPECT_LE(bytesRead, 2 * packagesBytes);
}

}  // namespace
}  // namespace isp::test
