// SPDX-License-Identifier: GPL-2.0-or-later
// `isp --list` on damaged and hostile files: what it prints, on which stream,
// and its exit status. A package it cannot read is named with the reason.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/process_streams.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace isp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Marker, length and check around P448's 59,200 data bytes.
constexpr std::size_t kP448ContainerBytes = 16 + 4 + 59200 + 4;

// A copy of `from` at `to` that the owner may run; the bytes stay on disk,
// the executable is large.
void CopyExecutable(const std::string& from, const std::string& to) {
  // The rows below that start from a copy share one target path, so the copy left by the previous
  // row has to be replaced; without overwrite_existing copy_file would throw there.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

// Flips the lowest bit of the byte `back` bytes before the end of the file.
void FlipByteFromEnd(const std::string& path, std::size_t back) {
  // Opening with in and out together keeps the contents; out alone would truncate the file.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(-static_cast<std::streamoff>(back), std::ios::end);
  const int byte = file.get();
  // get() moved the position one byte on, and a stream needs a seek between reading and writing
  // anyway, so the position is set again to the same byte.
  file.seekp(-static_cast<std::streamoff>(back), std::ios::end);
  file.put(static_cast<char>(byte ^ 0x01));
  // A file shorter than `back` fails the first seek, and the failed state stays through the later
  // calls, so this one check covers the whole sequence.
  EXPECT_TRUE(file.good()) << path;
}

void AppendBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
}

// Head of a container: the primes from 167 to 251 in ascending order, 16 bytes, then the length as
// four bytes with the lowest first. A length of 1000 (0x3E8) gives E8 03 00 00 after the marker.
// No data or check follows; the caller appends what it needs.
Bytes MarkerWithLength(uint32_t length) {
  Bytes bytes;
  for (int candidate = 167; candidate <= 251; ++candidate) {
    bool prime = true;
    for (int d = 2; d * d <= candidate; ++d) prime = prime && candidate % d != 0;
    if (prime) bytes.push_back(static_cast<uint8_t>(candidate));
  }
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(length >> shift));
  return bytes;
}

// Builds the executables under test from real tools: PackageData makes one sealed container,
// Packed appends containers to a copy of isp. The members are public because the row functions
// reach them through an IspListHostile reference, which protected access from the derived test
// class would not allow.
class IspListHostile : public ::testing::Test {
 public:
  // Package data for P448 made by isp-pack; identity options as given.
  std::string PackageData(const std::string& name, const std::string& identity) {
    const std::string image = dir.File(name + ".bin");
    // The temporary stream is closed at the end of this statement, so the image of 448 * 128 =
    // 57,344 bytes is complete on disk before isp-pack reads it.
    std::ofstream(image, std::ios::binary) << std::string(448 * 128, 'I');
    const std::string data = dir.File(name + ".dat");
    EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " build --family P448 --image " + Quote(image) + " --out " +
                       Quote(data) + " " + identity).status, 0);
    const std::string container = dir.File(name + ".ctr");
    EXPECT_EQ(RunShell(Quote(ISP_PACK_BINARY) + " seal " + Quote(data) + " --family P448 --out " +
                       Quote(container)).status, 0);
    return container;
  }

  // A copy of isp at `out` carrying the containers, in order.
  void Packed(const std::string& out, const std::vector<std::string>& containers) {
    // The order of the --container options is the order in which the packages are numbered in the
    // listing.
    std::string cmd = Quote(ISP_PACK_BINARY) + " append " + Quote(ISP_BINARY) + " --out " + Quote(out);
    for (const std::string& c : containers) cmd += " --container " + Quote(c);
    EXPECT_EQ(RunShell(cmd).status, 0);
  }

  TempDir dir;
};

struct ListRow {
  const char* name;
  // Makes the executable at the path; returns what goes before the command (environment).
  std::function<std::string(IspListHostile&, const std::string&)> make;
  int status;
  std::string out;   // the whole of standard output
  std::string err;   // a line standard error must hold; empty: nothing at all
};

TEST_F(IspListHostile, SaysWhatItCannotUseAndWhy) {
  const std::string first = PackageData("first", "--kind 3 --type 53 --version 1.01 --date 2026-10-01 --description One");
  const std::string second = PackageData("second", "--kind 3 --type 56 --version 1.02 --date 2026-10-02 --description Two");
  const std::string good = dir.File("good");
  Packed(good, {first, second});
  const std::string twoListed =
      "Packages:\n"
      " 1: Panel 53 v1.01 2026-10-01 One\n"
      " 2: Keypad 56 v1.02 2026-10-02 Two (W78E365)\n"
      "Current package:\n"
      "  Panel 53\n"
      "   v1.01 2026-10-01 One\n";
  const std::string firstListed =
      "Packages:\n"
      " 1: Panel 53 v1.01 2026-10-01 One\n"
      "Current package:\n"
      "  Panel 53\n"
      "   v1.01 2026-10-01 One\n";
  const std::string noPackage = "No firmware package is loaded.\n";

  const ListRow rows[] = {
      {"damaged second package",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(good, path);
         FlipByteFromEnd(path, 100);
         return std::string();
       },
       0, firstListed, "isp: package 2 could not be read: its check does not match"},
      {"damaged first package",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(good, path);
         FlipByteFromEnd(path, kP448ContainerBytes + 100);
         return std::string();
       },
       1, noPackage, "isp: package 1 could not be read: its check does not match"},
      {"copy cut inside the second package",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(good, path);
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1000);
         return std::string();
       },
       0, firstListed, "isp: package 2 could not be read: the file ends inside it"},
      {"length of no family",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(ISP_BINARY, path);
         Bytes tail = MarkerWithLength(1000);
         tail.insert(tail.end(), 2000, 0x5A);
         AppendBytes(path, tail);
         return std::string();
       },
       1, noPackage, "isp: package 1 could not be read: its length 1000 is no processor family's"},
      {"negative length",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(good, path);
         Bytes tail = MarkerWithLength(static_cast<uint32_t>(-20));
         tail.insert(tail.end(), 100, 0x5A);
         AppendBytes(path, tail);
         return std::string();
       },
       0, twoListed, "isp: package 3 could not be read: its length -20 is no processor family's"},
      {"many empty markers behind the packages",
       [&](IspListHostile&, const std::string& path) {
         CopyExecutable(good, path);
         const Bytes empty = MarkerWithLength(0);
         Bytes tail;
         for (int i = 0; i < 50'000; ++i) tail.insert(tail.end(), empty.begin(), empty.end());
         tail.insert(tail.end(), 8, 0);
         AppendBytes(path, tail);
         return std::string();
       },
       0, twoListed, ""},
      {"package without an identity block",
       [&](IspListHostile& t, const std::string& path) {
         t.Packed(path, {t.PackageData("anonymous", "")});
         return std::string();
       },
       1,
       "Packages:\n"
       " 1: (no identity block: the operator chooses the device type)\n"
       "Current package:\n"
       "  (no identity block: the operator chooses the device type)\n",
       "isp: \"Choose device\" needs an operator"},
      {"shared values named as a folder",
       [&](IspListHostile& t, const std::string& path) {
         CopyExecutable(good, path);
         return "ISP_SHARED_VALUES=" + Quote(t.dir.path().string());
       },
       1, "", "is not a regular file"},
      {"shared values named as a FIFO",
       [&](IspListHostile& t, const std::string& path) {
         CopyExecutable(good, path);
         const std::string fifo = t.dir.File("values.fifo");
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return "ISP_SHARED_VALUES=" + Quote(fifo);
       },
       1, "", "is not a regular file"},
  };
  for (const ListRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File("isp");
    const std::string environment = row.make(*this, path);
    const ProcessStreams result =
        RunCapturingStreams(environment + " timeout 60 " + Quote(path) + " --list");
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    if (row.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(row.err), std::string::npos) << result.err;
    }
    std::error_code ignored;
    std::filesystem::remove(dir.File("values.fifo"), ignored);
  }
}

}  // namespace
}  // namespace isp::test
