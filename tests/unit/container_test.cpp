// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "packages/container_scan.h"
#include "support/bytes.h"
#include "support/family_shorthands.h"
#include "support/temp_dir.h"
#include "support/untouched_image.h"
#include "packages/processor_family.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr ContainerSeeds kContainerSeeds{0x1234ABCD, 0x0BADF00D};

using test::B50;
using test::kUntouched;
using test::LittleEndian32;
using test::R224;
using test::RandomBytes;
using test::TempDir;

// Copies the marker into a vector so that tests can append it to a file or compare it with a
// slice.
Bytes MarkerBytes() {
  const auto marker = ContainerMarker();
  return Bytes(marker.begin(), marker.end());
}

// Searches from the given offset, which must not exceed the size of the haystack. An offset of 16
// skips a sealed container's own marker, so only a second one inside it counts.
bool Holds(const Bytes& haystack, const Bytes& needle, std::size_t from = 0) {
  return std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                     needle.begin(), needle.end()) != haystack.end();
}

// An executable image: program bytes up to the scan start, then whatever follows.
class FileImage {
 public:
  // The prefix is exactly kScanStartOffset bytes long, so the first thing appended lands on the
  // first byte the scan looks at.
  FileImage() : bytes_(kScanStartOffset, 0) {}
  FileImage& Append(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  // The filler 0x5A is 90, below the smallest marker byte 167, so a gap can neither form a marker
  // nor complete a cut one.
  FileImage& Gap(std::size_t count) { return Append(Bytes(count, 0x5A)); }
  // Gives write access so that cases can shorten the prefix or cut the end of the file after
  // appending.
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

// ---- marker and descrambler ----

TEST(ContainerMarker, IsThePrimesFrom167To251InOrder) {
  // Held as ints, these values lie four bytes apart in memory, so this table does not itself put
  // the 16 marker bytes in a row into the test program that the next test searches.
  const int kPrimes[] = {167, 173, 179, 181, 191, 193, 197, 199,
                         211, 223, 227, 229, 233, 239, 241, 251};
  const auto marker = ContainerMarker();
  // The form of std::equal with both end iterators also fails on a different length, not only on a
  // different byte.
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), std::begin(kPrimes), std::end(kPrimes)));
}

// The scan of our own file must never take our code for a container.
TEST(ContainerMarker, NeverOccursInOurOwnProgramFile) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  Bytes program(fs::file_size(self));
  std::ifstream in(self, std::ios::binary);
  in.read(reinterpret_cast<char*>(program.data()), static_cast<std::streamsize>(program.size()));
  // A read that comes up short sets the stream's fail bit, so this also catches a partly filled
  // buffer, whose zero tail would make the search below meaningless.
  ASSERT_TRUE(in) << self;
  ASSERT_GT(program.size(), kScanStartOffset);
  EXPECT_FALSE(Holds(program, MarkerBytes()));
}

// Worked by hand from the five register steps.
TEST(Descrambler, RegisterStepsByHand) {
  const struct {
    ContainerSeeds seeds;
    Bytes scrambled;
    Bytes plain;
    uint32_t check;
  } kCases[] = {
      // p0 = 0x41; C = 0x82; K = 0x104, 0x208, 0x492; p1 = 0x00 ^ 0x92; C = rotl(0x114)
      {{0, 0}, {0x41, 0x00}, {0x41, 0x92}, 0x228},
      // C = rotl(0x80000000) = 1; K = rotl(0x80000001) = 3, then 6, 0xC; p1 = 0xFF ^ 0x0C
      {{0x80000000, 0x80000000}, {0x00, 0xFF}, {0x00, 0xF3}, 0x1E8},
  };
  for (const auto& c : kCases) {
    Bytes data = c.scrambled;
    // Both directions work in place and return the same check, because the check register runs
    // over the plain bytes whichever side is the input.
    EXPECT_EQ(Descramble(data, c.seeds), c.check);
    EXPECT_EQ(data, c.plain);
    EXPECT_EQ(Scramble(data, c.seeds), c.check);
    EXPECT_EQ(data, c.scrambled);
  }
}

TEST(Descrambler, ByteByByteMatchesTheBulkLoopBothWays) {
  const Bytes plain = RandomBytes(5000, 7);
  Bytes bulk = plain;
  const uint32_t check = Scramble(bulk, kContainerSeeds);

  Descrambler scrambler(kContainerSeeds);
  Descrambler descrambler(kContainerSeeds);
  for (uint32_t j = 0; j < plain.size(); ++j) {
    ASSERT_EQ(scrambler.ScrambleByte(plain[j], j), bulk[j]) << j;
    ASSERT_EQ(descrambler.DescrambleByte(bulk[j], j), plain[j]) << j;
  }
  EXPECT_EQ(scrambler.Check(), check);
  EXPECT_EQ(descrambler.Check(), check);
  EXPECT_EQ(Descramble(bulk, kContainerSeeds), check);
  EXPECT_EQ(bulk, plain);
}

// The bulk loop folds the key steps into one; where a carry leaves bit 31 the
// fold is wrong and the plain step must win. Random registers and data hit
// that about once in 128 bytes, at every register value range.
TEST(Descrambler, BulkLoopMatchesThePlainStepOnRandomContainers) {
  // The fixed seed makes a failure repeatable: the container number in the message leads to the
  // same registers and data again.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<uint32_t> word;
  // Small containers vary the registers; a few long ones reach the positions
  // where a carry from j is likely and cross into the plain tail at 2^22.
  std::uniform_int_distribution<std::size_t> smallLength(0, 3000);
  std::uniform_int_distribution<std::size_t> longLength((1u << 22) - 1000, (1u << 22) + 1000);
  for (int container = 0; container < 400; ++container) {
    // Containers 0, 100, 200 and 300 are the long ones, between 4,193,304 and 4,195,304 bytes; the
    // other 396 have at most 3000 bytes, and a length of zero is allowed.
    const std::size_t bytes = container % 100 == 0 ? longLength(random) : smallLength(random);
    // Braces evaluate the two draws from left to right, so the key seed gets the first number on
    // each run.
    const ContainerSeeds seeds{word(random), word(random)};
    const Bytes scrambled = RandomBytes(bytes, word(random));
    Bytes bulk = scrambled;
    const uint32_t check = Descramble(bulk, seeds);

    Descrambler plainStep(seeds);
    Bytes expected;
    for (uint32_t j = 0; j < scrambled.size(); ++j) {
      expected.push_back(plainStep.DescrambleByte(scrambled[j], j));
    }
    ASSERT_EQ(bulk, expected) << "container " << container;
    // Compared apart from the bytes, because the check register could go wrong on the last byte,
    // where no later byte would show it.
    ASSERT_EQ(check, plainStep.Check()) << "container " << container;
  }
}

TEST(SealContainer, MarkerLengthDataAndCheck) {
  const Bytes plain = RandomBytes(B50().dataLength, 3);
  const Bytes sealed = SealContainer(plain, kContainerSeeds);
  ASSERT_EQ(sealed.size(), B50().containerLength + 20);
  EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 16), MarkerBytes());
  EXPECT_EQ(Bytes(sealed.begin() + 16, sealed.begin() + 20), LittleEndian32(B50().containerLength));

  const Bytes body = SealResourceBody(plain, kContainerSeeds);
  EXPECT_EQ(body, Bytes(sealed.begin() + 20, sealed.end()));
  Bytes data(body.begin(), body.end() - 4);
  const uint32_t check = Descramble(data, kContainerSeeds);
  EXPECT_EQ(data, plain);
  EXPECT_EQ(Bytes(body.end() - 4, body.end()), LittleEndian32(check));
}

// ---- the overlay scan ----

class ContainerScan : public testing::Test {
 protected:
  ContainerRead Read(const Bytes& file, uint32_t n, ContainerSeeds seeds = kContainerSeeds) {
    return ReadPackageFromExecutable(dir_.Write("isp", file), n, seeds, image_);
  }
  bool ImageHolds(const Bytes& plain) const {
    return std::equal(plain.begin(), plain.end(), image_.begin());
  }
  bool ImageUntouched() const {
    return std::all_of(image_.begin(), image_.end(), [](uint8_t b) { return b == kUntouched; });
  }

  TempDir dir_;
  // Parentheses are needed here: braces would make a vector of two elements instead of
  // kProgramImageSize copies of the fill byte.
  Bytes image_ = Bytes(kProgramImageSize, kUntouched);
};

class EveryFamily : public ContainerScan, public testing::WithParamInterface<Family> {};

TEST_P(EveryFamily, SealedContainerReadsBackIntoTheImage) {
  const FamilyInfo& info = GetFamilyInfo(GetParam());
  const Bytes plain = RandomBytes(info.dataLength, info.containerLength);
  FileImage file;
  file.Append(SealContainer(plain, kContainerSeeds));

  const ContainerRead read = Read(file.bytes(), 1);
  ASSERT_EQ(read.status, ReadStatus::Found);
  EXPECT_EQ(read.length, static_cast<int32_t>(info.containerLength));
  EXPECT_EQ(read.family, info.family);
  EXPECT_TRUE(ImageHolds(plain));
  // Bytes beyond D keep what was there.
  EXPECT_TRUE(std::all_of(image_.begin() + info.dataLength, image_.end(),
                          [](uint8_t b) { return b == kUntouched; }));
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, EveryFamily, testing::ValuesIn([] {
                           std::vector<Family> families;
                           // The list comes from the family table itself, so a family added there
                           // is tested without a change here.
                           for (const FamilyInfo& info : AllFamilies())
                             families.push_back(info.family);
                           return families;
                         }()),
                         [](const testing::TestParamInfo<Family>& param) {
                           // The test framework needs names that are unique and made of letters,
                           // digits and underscores, so the family names must keep to that.
                           return std::string(GetFamilyInfo(param.param).name);
                         });

// The plain data of a container whose scrambled data holds `wanted` at `at`:
// each wanted byte is solved from the key byte the scrambler will use there.
Bytes PlainScramblingTo(const Bytes& wanted, std::size_t at, std::size_t dataLength) {
  Bytes plain = RandomBytes(dataLength, 11);
  Descrambler scrambler(kContainerSeeds);
  for (uint32_t j = 0; j < dataLength; ++j) {
    if (j >= at && j < at + wanted.size()) plain[j] = wanted[j - at] ^ scrambler.KeyByte();
    scrambler.ScrambleByte(plain[j], j);
  }
  return plain;
}

// One file layout with the result expected from reading it. The build function gets a file that
// holds only the prefix, and fills expectedPlain just where the package is to be found.
struct ScanCase {
  const char* name;
  std::function<void(FileImage&, Bytes& expectedPlain)> build;
  uint32_t n;
  ReadStatus status;
  int32_t length = 0;  // expected L when the length field was reached
};

// Found by the test framework through argument lookup; it makes a failing case print as its name
// instead of a dump of its bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name << " n=" << c.n; }

class ScanCases : public ContainerScan, public testing::WithParamInterface<ScanCase> {};

TEST_P(ScanCases, ReadsThePackageOrReportsWhy) {
  const ScanCase& c = GetParam();
  FileImage file;
  Bytes expectedPlain;
  c.build(file, expectedPlain);
  const ContainerRead read = Read(file.bytes(), c.n);
  EXPECT_EQ(read.status, c.status);
  EXPECT_EQ(read.length, c.length);
  // The other results promise no package, so family and image are compared only here.
  if (c.status == ReadStatus::Found) {
    EXPECT_EQ(read.family, FamilyForLength(c.length));
    EXPECT_TRUE(ImageHolds(expectedPlain));
  }
}

Bytes Sealed(const FamilyInfo& info, uint32_t seed, Bytes* plainOut = nullptr) {
  const Bytes plain = RandomBytes(info.dataLength, seed);
  if (plainOut) *plainOut = plain;
  return SealContainer(plain, kContainerSeeds);
}

// These two must stay above kScanCases, which copies their values: objects of one source file are
// initialised in the order they are defined.
const int32_t kB50 = static_cast<int32_t>(B50().containerLength);
const int32_t kR224 = static_cast<int32_t>(R224().containerLength);

// Package 1 whose scrambled data holds a marker and a valid length field: only
// the skip over its data keeps the scan from taking it for package 2.
Bytes PackageWithMarkerInside() {
  Bytes fake = MarkerBytes();
  const Bytes length = LittleEndian32(B50().containerLength);
  fake.insert(fake.end(), length.begin(), length.end());
  const Bytes sealed = SealContainer(PlainScramblingTo(fake, 1000, R224().dataLength), kContainerSeeds);
  if (!Holds(sealed, MarkerBytes(), 16)) ADD_FAILURE() << "the marker is not inside the data";
  return sealed;
}

// Cases around the start of the scan, the skip from one package to the next, odd lengths and cut
// files. Two of them fix the limit at the end of the file: 4 length bytes and 3 more leave 7
// behind the marker, which is not found, while 4 and 4 leave 8, which is found and then fails for
// want of data.
const ScanCase kScanCases[] = {
    {"FoundExactlyAtTheScanStart", [](FileImage& f, Bytes& p) { f.Append(Sealed(B50(), 1, &p)); },
     1, ReadStatus::Found, kB50},
    {"MarkerStartingOneByteBeforeTheScanStartIsNeverSeen",
     [](FileImage& f, Bytes&) {
       // One prefix byte less puts the first marker byte just ahead of the scan start, so the scan
       // meets only the last 15 of 16.
       f.bytes().resize(kScanStartOffset - 1);
       f.Append(Sealed(B50(), 1));
     },
     1, ReadStatus::NotFound},
    {"FileShorterThanTheScanStartHasNoPackages",
     [](FileImage& f, Bytes&) {
       f.bytes().clear();
       f.Append(Sealed(B50(), 1)).Gap(1000);
     },
     1, ReadStatus::NotFound},
    {"EmptyFile", [](FileImage& f, Bytes&) { f.bytes().clear(); }, 1, ReadStatus::NotFound},
    {"SecondPackageBehindGapsAndTrailingBytes",
     [](FileImage& f, Bytes& p) {
       // Only the second call passes &p, so finding the first package by mistake fails on both
       // length and data.
       f.Gap(33).Append(Sealed(B50(), 1)).Gap(7).Append(Sealed(R224(), 2, &p)).Gap(100);
     },
     2, ReadStatus::Found, kR224},
    {"SecondPackageFoundWhenTheFirstHoldsTheMarkerInItsData",
     [](FileImage& f, Bytes& p) {
       // A scan that did not skip the first package's data would take the decoy as number 2 and
       // miss the real second package.
       f.Append(PackageWithMarkerInside()).Append(Sealed(B50(), 2, &p));
     },
     2, ReadStatus::Found, kB50},
    {"MarkerInsideDataIsNoThirdPackage",
     [](FileImage& f, Bytes&) { f.Append(PackageWithMarkerInside()).Append(Sealed(B50(), 2)); }, 3,
     ReadStatus::NotFound},
    {"PackageNPlusOneIsNotFound",
     [](FileImage& f, Bytes&) { f.Append(Sealed(B50(), 1)).Append(Sealed(B50(), 2)); }, 3,
     ReadStatus::NotFound},
    {"LengthZeroIsPassedOver",
     [](FileImage& f, Bytes& p) {
       // A zero length moves the scan on by the header alone, so the sealed container right behind
       // it is still number 1.
       f.Append(MarkerBytes()).Append(LittleEndian32(0)).Append(Sealed(B50(), 1, &p));
     },
     1, ReadStatus::Found, kB50},
    {"LengthZeroCountsAsNoPackage",
     [](FileImage& f, Bytes&) {
       f.Append(MarkerBytes()).Append(LittleEndian32(0)).Append(Sealed(B50(), 1));
     },
     2, ReadStatus::NotFound},
    {"MarkerEndingInTheLastEightBytesIsNotFound",
     [](FileImage& f, Bytes&) { f.Append(MarkerBytes()).Append(LittleEndian32(kB50)).Gap(3); }, 1,
     ReadStatus::NotFound},
    {"MarkerEndingNineBytesBeforeTheEndIsFoundButHasNoData",
     [](FileImage& f, Bytes&) { f.Append(MarkerBytes()).Append(LittleEndian32(kB50)).Gap(4); }, 1,
     ReadStatus::ReadError, kB50},
    {"UnknownLengthIsAReadError",
     [](FileImage& f, Bytes&) { f.Append(MarkerBytes()).Append(LittleEndian32(1000)).Gap(2000); },
     1, ReadStatus::ReadError, 1000},
    {"NegativeLengthOfTheWantedPackageIsAReadError",
     [](FileImage& f, Bytes&) { f.Append(MarkerBytes()).Append(LittleEndian32(-20)).Gap(100); }, 1,
     ReadStatus::ReadError, -20},
    {"NegativeLengthOfAnEarlierPackageIsAReadError",
     [](FileImage& f, Bytes&) {
       // The expected length stays 0 here: a negative length is reported only when it belongs to
       // the wanted package, as in the case above.
       f.Append(MarkerBytes()).Append(LittleEndian32(-20)).Gap(100).Append(Sealed(B50(), 1));
     },
     2, ReadStatus::ReadError},
    {"NegativeLengthThatWouldRevisitAnEarlierContainerIsAReadError",
     [](FileImage& f, Bytes&) {
       const Bytes first = Sealed(B50(), 1);
       // Counted back from the end of the second header, this distance leads exactly to the start
       // of the first container. A scan that followed it would count the first container again as
       // package 3.
       const auto back = static_cast<int32_t>(first.size() + kContainerHeaderSize);
       f.Append(first).Append(MarkerBytes()).Append(LittleEndian32(-back)).Gap(100);
     },
     3, ReadStatus::ReadError},
    {"EarlierLengthPastTheEndLeavesNoFurtherPackage",
     [](FileImage& f, Bytes&) {
       // The skip ends far beyond the file, so the sealed container behind this header lies inside
       // the skipped range. Adding this length to a position overflows 32 bits, which must not
       // turn into a place inside the file.
       f.Append(MarkerBytes()).Append(LittleEndian32(0x7FFFFFFF)).Append(Sealed(B50(), 1));
     },
     2, ReadStatus::NotFound},
    {"FileCutInTheData",
     [](FileImage& f, Bytes&) {
       f.Append(Sealed(B50(), 1));
       // Takes away the 4 check bytes and the last 96 data bytes, while the length field stays
       // whole and is still reported.
       f.bytes().resize(f.bytes().size() - 100);
     },
     1, ReadStatus::ReadError, kB50},
    {"FileCutInTheCheck",
     [](FileImage& f, Bytes&) {
       f.Append(Sealed(B50(), 1));
       f.bytes().resize(f.bytes().size() - 1);
     },
     1, ReadStatus::ReadError, kB50},
    {"FileCutInTheLength",
     [](FileImage& f, Bytes&) {
       f.Append(Sealed(B50(), 1));
       // Leaves the 16 marker bytes and only 2 of the 4 length bytes, so there is no length to
       // report.
       f.bytes().resize(kScanStartOffset + 18);
     },
     1, ReadStatus::NotFound},
    {"PackageZeroIsAReadError", [](FileImage& f, Bytes&) { f.Append(Sealed(B50(), 1)); }, 0,
     ReadStatus::ReadError},
};

// Markers straddling the boundary of the scan's read blocks.
std::vector<ScanCase> BlockBoundaryCases() {
  std::vector<ScanCase> cases;
  // A search reads 4 KB first, then blocks that double up to 256 KB.
  for (const std::size_t blockEnd : {std::size_t{4 * 1024}, std::size_t{256 * 1024}}) {
    // How many bytes of the container come before the boundary: 1, 8 and 15 split the marker, and
    // 16 ends it exactly there, so that the length field starts in the next block.
    for (const std::size_t before : {1, 8, 15, 16}) {
      // The lambda captures both numbers by value, because it runs long after the loops have
      // ended.
      cases.push_back({"MarkerAcrossAReadBlockBoundary",
                       [before, blockEnd](FileImage& f, Bytes& p) {
                         f.Gap(blockEnd - before).Append(Sealed(B50(), 5, &p));
                       },
                       1, ReadStatus::Found, kB50});
    }
  }
  return cases;
}

std::string ScanCaseName(const testing::TestParamInfo<ScanCase>& param) {
  // The boundary cases all share one name, and the framework refuses duplicates, so the index
  // keeps them apart.
  return std::string(param.param.name) + "_" + std::to_string(param.index);
}

INSTANTIATE_TEST_SUITE_P(Files, ScanCases, testing::ValuesIn(kScanCases), ScanCaseName);
INSTANTIATE_TEST_SUITE_P(Blocks, ScanCases, testing::ValuesIn(BlockBoundaryCases()), ScanCaseName);

TEST_F(ContainerScan, UnknownLengthReadsNoDataByte) {
  FileImage file;
  // There are 2000 bytes behind a length of 1000, so the failure comes from the length and not
  // from a short file.
  file.Append(MarkerBytes()).Append(LittleEndian32(1000)).Gap(2000);
  const ContainerRead read = Read(file.bytes(), 1);
  EXPECT_EQ(read.status, ReadStatus::ReadError);
  EXPECT_EQ(read.family, std::nullopt);
  EXPECT_EQ(read.problem, ReadProblem::UnknownLength);
  EXPECT_EQ(DescribeReadProblem(read), "its length 1000 is no processor family's container length");
  EXPECT_TRUE(ImageUntouched());
}

// A changed byte anywhere in data or check, or other seeds, fail the check;
// the family of the known length is still stated.
TEST_F(ContainerScan, DamagedContainerIsAReadError) {
  FileImage file;
  file.Append(Sealed(B50(), 1));
  const std::size_t end = file.bytes().size();
  const std::size_t lastDataByte = end - 5;
  for (const std::size_t flipped : {lastDataByte, end - 1, end - 4, kScanStartOffset + 20}) {
    Bytes damaged = file.bytes();
    damaged[flipped] ^= 0x01;
    const ContainerRead read = Read(damaged, 1);
    EXPECT_EQ(read.status, ReadStatus::ReadError) << flipped;
    EXPECT_EQ(read.family, Family::B50);
    EXPECT_EQ(read.problem, ReadProblem::CheckMismatch) << flipped;
  }
  EXPECT_EQ(Read(file.bytes(), 1, {kContainerSeeds.key ^ 1, kContainerSeeds.check}).status, ReadStatus::ReadError);
  EXPECT_EQ(Read(file.bytes(), 1, {kContainerSeeds.key, kContainerSeeds.check ^ 1}).status, ReadStatus::ReadError);
}

TEST_F(ContainerScan, SameContainerDescramblesToTheSameImageEveryTime) {
  Bytes plain;
  FileImage file;
  file.Append(Sealed(R224(), 9, &plain));
  ASSERT_EQ(Read(file.bytes(), 1).status, ReadStatus::Found);
  const Bytes first(image_.begin(), image_.begin() + R224().dataLength);
  // Wipes the first result, so that the second read cannot pass on bytes left over from it.
  std::fill(image_.begin(), image_.end(), kUntouched);
  ASSERT_EQ(Read(file.bytes(), 1).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(first));
  EXPECT_TRUE(ImageHolds(plain));
}

TEST_F(ContainerScan, ImageTooSmallForTheFamilyIsAReadError) {
  FileImage file;
  file.Append(Sealed(B50(), 1));
  const std::string path = dir_.Write("isp", file.bytes());
  Bytes small(B50().dataLength - 1);
  EXPECT_EQ(ReadPackageFromExecutable(path, 1, kContainerSeeds, small).status, ReadStatus::ReadError);
}

TEST_F(ContainerScan, MissingFileOrDirectoryIsAReadError) {
  EXPECT_EQ(ReadPackageFromExecutable((dir_.path() / "none").string(), 1, kContainerSeeds, image_).status,
            ReadStatus::ReadError);
  EXPECT_EQ(LocatePackageInExecutable((dir_.path() / "none").string(), 1).status,
            ReadStatus::ReadError);
  EXPECT_NE(ReadPackageFromExecutable(dir_.path().string(), 1, kContainerSeeds, image_).status,
            ReadStatus::Found);
}

// A tail of empty markers costs one pass over the file, however many there
// are: each marker must not fetch its own block again.
TEST_F(ContainerScan, ManyEmptyMarkersAreReadOncePerByte) {
  constexpr std::size_t kMarkers = 30'000;
  Bytes emptyMarker = MarkerBytes();
  const Bytes zero = LittleEndian32(0);
  emptyMarker.insert(emptyMarker.end(), zero.begin(), zero.end());
  struct Case {
    const char* name;
    bool packageBehind;
    ReadStatus status;
  };
  for (const Case& c : {Case{"package behind the markers", true, ReadStatus::Found},
                        Case{"markers only", false, ReadStatus::NotFound}}) {
    FileImage file;
    for (std::size_t i = 0; i < kMarkers; ++i) file.Append(emptyMarker);
    Bytes plain;
    if (c.packageBehind) file.Append(Sealed(B50(), 3, &plain));
    file.Gap(100);
    FileRangeReader reader(dir_.Write("isp", file.bytes()));
    ASSERT_TRUE(reader.IsOpen());

    const ContainerRead read = ReadPackageFromFile(reader, 1, kContainerSeeds, image_);
    EXPECT_EQ(read.status, c.status) << c.name;
    if (c.packageBehind) {
      EXPECT_TRUE(ImageHolds(plain)) << c.name;
    }
    const uint64_t scanned = file.bytes().size() - kScanStartOffset;
    EXPECT_LE(reader.BytesRead(), 2 * scanned) << c.name;
    EXPECT_LE(reader.ReadCount(), kMarkers / 100) << c.name;
  }
}

TEST_F(ContainerScan, LocateReadsOnlyTheLength) {
  FileImage file;
  file.Append(Sealed(B50(), 1)).Append(MarkerBytes()).Append(LittleEndian32(1000)).Gap(50);
  const std::string path = dir_.Write("isp", file.bytes());

  const ContainerRead first = LocatePackageInExecutable(path, 1);
  EXPECT_EQ(first.status, ReadStatus::Found);
  EXPECT_EQ(first.length, kB50);
  EXPECT_EQ(first.family, Family::B50);

  const ContainerRead second = LocatePackageInExecutable(path, 2);
  // Locating succeeds for a length that belongs to no family, where reading the same package
  // reports an error; only the missing family shows the difference.
  EXPECT_EQ(second.status, ReadStatus::Found);
  EXPECT_EQ(second.length, 1000);
  EXPECT_EQ(second.family, std::nullopt);

  // The second length of 1000 leads past the 50 bytes that follow it, so no third package can be
  // there.
  EXPECT_EQ(LocatePackageInExecutable(path, 3).status, ReadStatus::NotFound);
}

// A package loaded again after the start-up scan starts at the place the
// scan found it: its marker and length are read there, the file is not
// searched again. A place that no longer holds them costs a full search.
TEST_F(ContainerScan, PackageLoadedAgainStartsAtTheScanPlace) {
  constexpr std::size_t kFiller = 512 * 1024;
  Bytes first;
  Bytes second;
  FileImage file;
  file.Gap(kFiller).Append(Sealed(B50(), 1, &first)).Gap(10).Append(Sealed(B50(), 2, &second)).Gap(100);
  const std::string path = dir_.Write("isp", file.bytes());
  ScanResume scan;
  ASSERT_EQ(ReadPackageFromExecutable(path, 1, kContainerSeeds, image_, &scan).status, ReadStatus::Found);
  const ScanResume firstPlace = scan;
  ASSERT_EQ(ReadPackageFromExecutable(path, 2, kContainerSeeds, image_, &scan).status, ReadStatus::Found);
  const ScanResume secondPlace = scan;

  for (const auto& [n, place, plain] : {std::tuple{1u, firstPlace, first}, std::tuple{2u, secondPlace, second}}) {
    std::fill(image_.begin(), image_.end(), kUntouched);
    FileRangeReader reader(path);
    ScanResume again = place;
    EXPECT_EQ(ReadPackageFromFile(reader, n, kContainerSeeds, image_, &again).status, ReadStatus::Found) << n;
    EXPECT_TRUE(ImageHolds(plain)) << n;
    EXPECT_LE(reader.BytesRead(), kContainerHeaderSize + B50().containerLength + 8) << n;
  }

  // The file now holds the packages elsewhere: the place is not trusted.
  FileImage moved;
  moved.Gap(kFiller + 7).Append(Sealed(B50(), 2, &second)).Gap(100);
  FileRangeReader reader(dir_.Write("isp", moved.bytes()));
  ScanResume stale = firstPlace;
  EXPECT_EQ(ReadPackageFromFile(reader, 1, kContainerSeeds, image_, &stale).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(second));
  EXPECT_GT(reader.BytesRead(), kFiller);
}

}  // namespace
}  // namespace isp
