// SPDX-License-Identifier: GPL-2.0-or-later
// isp-pack given what it must not use or overwrite: each row's exit status,
// the message on standard error, and that nothing was written or replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_contents.h"
#include "support/process_streams.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

namespace fs = std::filesystem;

// The fixture makes one good image and one good data file, and a table of rows then runs isp-pack
// against obstacles such as folders, FIFOs, links and damaged containers. For each row the loop
// calls its args function, which prepares the files, runs the packer through Pack, and lets the
// after function inspect the scratch directory. The rows share that directory, and only the path
// "out" is cleared between them. A second test covers the targets that are accepted.
constexpr int kRawP448 = 448 * 128;

// The members are public because the rows' functions and the free checks reach them through a
// PackHostile reference.
class PackHostile : public ::testing::Test {
 public:
  PackHostile() {
    std::ofstream(Image(), std::ios::binary) << std::string(kRawP448, 'P');
    // Turns the 57,344 byte image into the data file that the seal rows start from. EXPECT is used
    // because gtest's ASSERT macros cannot return from a constructor.
    EXPECT_EQ(Pack("build --family P448 --image " + Quote(Image()) + " --out " + Quote(Data())).status, 0);
  }

  // The time limit ends a run that would block on a FIFO or read an endless device; timeout then
  // exits with 124, which no row expects. The prefix is put in front as it stands, so it must
  // bring its own closing semicolon.
  ProcessStreams Pack(const std::string& args, const std::string& prefix = "") {
    return RunCapturingStreams(prefix + " timeout 20 " + Quote(ISP_PACK_BINARY) + " " + args);
  }
  std::string Image() const { return dir.File("app.bin"); }
  std::string Data() const { return dir.File("app.dat"); }
  // The text in more reaches the shell unquoted, so it can carry several options; a value with
  // special characters would have to be quoted by the caller.
  std::string Build(const std::string& out, const std::string& more = "") const {
    return "build --family P448 --image " + Quote(Image()) + " --out " + Quote(out) + " " + more;
  }

  TempDir dir;
};

struct PackRow {
  const char* name;
  // Prepares the files and returns isp-pack's arguments.
  std::function<std::string(PackHostile&)> args;
  int status;
  // Searched for as a part of the output, so a row can give just the telling words and leave out
  // paths or sizes.
  std::string err;  // what standard error must hold
  // What must still hold afterwards (the target kept its kind, no output).
  std::function<bool(PackHostile&)> after;
  // The row for the full disk uses this to lower the file size limit. It also ignores the XFSZ
  // signal, which would otherwise kill the packer before its write could fail with an error to
  // report.
  std::string prefix = {};  // shell commands run before isp-pack
};

// Looks at the scratch directory's own entries, not into subfolders, for names that contain
// ".tmp-".
bool NoTemporaryLeft(PackHostile& t) {
  for (const auto& entry : fs::directory_iterator(t.dir.path())) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) return false;
  }
  return true;
}

// The name "out" must stay the same as the path the test passes to --out, or this would hold
// whatever the packer wrote.
bool NoOutput(PackHostile& t) { return !fs::exists(t.dir.File("out")) && NoTemporaryLeft(t); }

TEST_F(PackHostile, RefusesWhatItCannotUseAndSaysWhy) {
  const std::string folder = dir.File("folder");
  fs::create_directory(folder);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = dir.File("out");

  const PackRow rows[] = {
      {"image is a folder", [&](PackHostile&) { return "build --family P448 --image " + Quote(folder) + " --out " + Quote(out); },
       1, "cannot read \"" + folder + "\": it is a folder", NoOutput},
      {"image is a FIFO", [&](PackHostile&) { return "build --family P448 --image " + Quote(fifo) + " --out " + Quote(out); },
       1, "cannot read \"" + fifo + "\": it is a FIFO, not a regular file", NoOutput},
      {"image is an endless device", [&](PackHostile&) { return std::string("build --family P448 --image /dev/zero --out ") + Quote(out); },
       1, "cannot read \"/dev/zero\": it is a character device, not a regular file", NoOutput},
      {"data to seal is an endless device", [&](PackHostile&) { return std::string("seal /dev/zero --family P448 --out ") + Quote(out); },
       1, "cannot read \"/dev/zero\": it is a character device, not a regular file", NoOutput},
      {"container larger than any input",
       [&](PackHostile& t) {
         const std::string huge = t.dir.File("huge.ctr");
         std::ofstream(huge).close();
         fs::resize_file(huge, 300u * 1024 * 1024);  // sparse: costs no disk
         return "append " + Quote(t.Image()) + " --out " + Quote(out) + " --container " + Quote(huge);
       },
       1, "is larger than 268435456 bytes", NoOutput},
      {"out is a FIFO", [&](PackHostile& t) { return t.Build(fifo); },
       1, "cannot write \"" + fifo + "\": it is a FIFO, not a regular file",
       [&](PackHostile& t) { return fs::is_fifo(fs::symlink_status(fifo)) && NoTemporaryLeft(t); }},
      {"out is a folder", [&](PackHostile& t) { return t.Build(folder); },
       1, "cannot write \"" + folder + "\": it is a folder",
       [&](PackHostile& t) { return fs::is_directory(fs::symlink_status(folder)) && NoTemporaryLeft(t); }},
      {"out is a link to a regular file",
       [&](PackHostile& t) {
         std::ofstream(t.dir.File("target")) << "keep";
         fs::create_symlink(t.dir.File("target"), t.dir.File("link"));
         return t.Build(t.dir.File("link"));
       },
       1, "it is a symbolic link; neither it nor what it points to is replaced",
       [&](PackHostile& t) {
         return fs::is_symlink(fs::symlink_status(t.dir.File("link"))) && Contents(t.dir.File("target")) == "keep" &&
                NoTemporaryLeft(t);
       }},
      {"out is a link to nowhere",
       [&](PackHostile& t) {
         fs::create_symlink(t.dir.File("nowhere"), t.dir.File("dangling"));
         return t.Build(t.dir.File("dangling"));
       },
       1, "it is a symbolic link",
       [&](PackHostile& t) {
         return fs::is_symlink(fs::symlink_status(t.dir.File("dangling"))) && !fs::exists(t.dir.File("nowhere")) &&
                NoTemporaryLeft(t);
       }},
      {"out is a character device",
       [&](PackHostile& t) {
         // A node of the null device of our own: the system's stays out of reach even when this fails.
         const std::string node = t.dir.File("null");
         if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return std::string("--skip");
         return t.Build(node);
       },
       1, "it is a character device, not a regular file",
       [&](PackHostile& t) { return fs::is_character_file(fs::symlink_status(t.dir.File("null"))) && NoTemporaryLeft(t); }},
      {"disk full while writing",
       [&](PackHostile& t) { return "seal " + Quote(t.Data()) + " --family P448 --out " + Quote(out); },
       1, "cannot write \"" + out + "\": File too large", NoOutput,
       // 16 blocks of 512 bytes: the container (59,224 bytes) does not fit.
       "trap '' XFSZ; ulimit -f 16;"},
      {"month 13, day 45", [&](PackHostile& t) { return t.Build(out, "--kind 3 --type 53 --version 1.00 --date 2026-13-45"); },
       1, "date 2026-13-45 is not a calendar date", NoOutput},
      {"day zero of month zero", [&](PackHostile& t) { return t.Build(out, "--kind 3 --type 53 --version 1.00 --date 0000-00-00"); },
       1, "date 0000-00-00 is not a calendar date", NoOutput},
      {"raw image sealed as the family of its size twin",
       [&](PackHostile& t) { return "seal " + Quote(t.Image()) + " --family P448 --out " + Quote(out); },
       1, "data of 57344 bytes; family P448 holds 59200", NoOutput},
      {"list of a folder", [&](PackHostile&) { return "list " + Quote(folder); },
       1, "cannot read \"" + folder + "\": it is a folder", NoOutput},
      {"list of a FIFO", [&](PackHostile&) { return "list " + Quote(fifo); },
       1, "cannot read \"" + fifo + "\": it is a FIFO, not a regular file", NoOutput},
      {"list of a copy whose second package is damaged",
       [&](PackHostile& t) {
         const std::string container = t.dir.File("app.ctr");
         const std::string copy = t.dir.File("copy");
         EXPECT_EQ(t.Pack("seal " + Quote(t.Data()) + " --family P448 --out " + Quote(container)).status, 0);
         EXPECT_EQ(t.Pack("append " + Quote(t.Image()) + " --out " + Quote(copy) + " --container " +
                          Quote(container) + " --container " + Quote(container)).status, 0);
         std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
         file.seekg(-10, std::ios::end);
         const int byte = file.get();
         file.seekp(-10, std::ios::end);
         file.put(static_cast<char>(byte ^ 0x01));
         return "list " + Quote(copy);
       },
       1, "package 2 cannot be read: its check does not match", NoOutput},
      {"seal names no family", [&](PackHostile& t) { return "seal " + Quote(t.Data()) + " --out " + Quote(out); },
       2, "seal needs DATA, --family and --out", NoOutput},
  };
  for (const PackRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string args = row.args(*this);
    if (args == "--skip") continue;
    const ProcessStreams result = Pack(args, row.prefix);
    EXPECT_EQ(result.status, row.status);
    EXPECT_NE(result.err.find(row.err), std::string::npos) << result.err;
    EXPECT_TRUE(row.after(*this));
    std::error_code ignored;
    fs::remove(out, ignored);
  }
}

// What it may write over: a regular file, or a name that is new.
TEST_F(PackHostile, WritesOverARegularFileOrANewName) {
  const std::string existing = dir.File("existing.dat");
  std::ofstream(existing) << "old";
  for (const std::string& out : {existing, dir.File("new.dat")}) {
    SCOPED_TRACE(out);
    // 2028 is a leap year, so February 29 is a calendar date and must be accepted.
    const ProcessStreams result = Pack(Build(out, "--kind 3 --type 53 --version 1.00 --date 2028-02-29"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
    // The exact size, 57,344 image bytes and 1,856 more, shows that the old three bytes were
    // replaced and not added to.
    EXPECT_EQ(fs::file_size(out), 59200u);
  }
  EXPECT_TRUE(NoTemporaryLeft(*this));
}

}  // namespace
}  // namespace isp::test
