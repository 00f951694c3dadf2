// SPDX-License-Identifier: GPL-2.0-or-later
// A container read again takes the plain bytes kept from its first read only
// when the file still holds exactly the same scrambled bytes; the check is
// always compared, and anything else is descrambled as before.

#include "packages/descramble_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/startup.h"
#include "packages/container_scan.h"
#include "support/family_shorthands.h"
#include "support/loader_harness.h"
#include "support/untouched_image.h"

namespace isp::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr ContainerSeeds kMemoSeeds{0x5EED0001, 0x5EED0002};

struct Sealed {
  Bytes plain;
  Bytes container;
};

Sealed SealB50(uint32_t seed) {
  Sealed s{RandomBytes(B50().dataLength, seed), {}};
  s.container = SealContainer(s.plain, kMemoSeeds);
  return s;
}

// Package 1 and package 2 behind the scan start, nothing else.
Bytes FileOf(const std::vector<Bytes>& containers) {
  Bytes file(kScanStartOffset, 0x90);
  for (const Bytes& c : containers) file.insert(file.end(), c.begin(), c.end());
  return file;
}

class MemoRead : public ::testing::Test {
 protected:
  ContainerRead Read(const Bytes& file, uint32_t n, ContainerSeeds seeds = kMemoSeeds) {
    std::fill(image_.begin(), image_.end(), kUntouched);
    return ReadPackageFromExecutable(dir_.Write("isp", file), n, seeds, image_, nullptr, &memo_);
  }
  bool ImageHolds(const Bytes& plain) const { return std::equal(plain.begin(), plain.end(), image_.begin()); }

  TempDir dir_;
  Bytes image_ = Bytes(kProgramImageSize);
  DescrambleMemo memo_;
};

TEST_F(MemoRead, UnchangedContainerReadAgainComesFromTheMemo) {
  const Sealed one = SealB50(1);
  const Bytes file = FileOf({one.container});
  ASSERT_EQ(Read(file, 1).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(one.plain));
  EXPECT_TRUE(memo_.Holds());
  EXPECT_EQ(memo_.Recalled(), 0u);

  ASSERT_EQ(Read(file, 1).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(one.plain));
  EXPECT_EQ(memo_.Recalled(), 1u);
}

// Between two reads of package 1 the file changes; each change is seen at once.
struct Change {
  const char* name;
  std::function<void(Bytes& file, const Sealed& first)> apply;
  ReadStatus status;
  ReadProblem problem;
  bool recalled;    // the plain bytes come from the memo
  uint32_t plainSeed;  // the image after a good read: SealB50(plainSeed).plain
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

const std::size_t kDataStart = kScanStartOffset + kContainerHeaderSize;

const Change kChanges[] = {
    {"NothingChanged", [](Bytes&, const Sealed&) {}, ReadStatus::Found, ReadProblem::None, true, 1},
    {"OneDataByteFlipped", [](Bytes& f, const Sealed&) { f[kDataStart + 1234] ^= 0x40; },
     ReadStatus::ReadError, ReadProblem::CheckMismatch, false, 0},
    {"LastDataByteFlipped", [](Bytes& f, const Sealed&) { f[kDataStart + B50().dataLength - 1] ^= 0x01; },
     ReadStatus::ReadError, ReadProblem::CheckMismatch, false, 0},
    // The data is the one kept, yet the check stored beside it is compared.
    {"OnlyTheCheckFlipped", [](Bytes& f, const Sealed&) { f[kDataStart + B50().dataLength] ^= 0x01; },
     ReadStatus::ReadError, ReadProblem::CheckMismatch, true, 0},
    {"AnotherGoodContainerInItsPlace",
     [](Bytes& f, const Sealed&) { f = FileOf({SealB50(2).container}); }, ReadStatus::Found,
     ReadProblem::None, false, 2},
    {"CutShortInsideTheData", [](Bytes& f, const Sealed&) { f.resize(kDataStart + 100 + 8); },
     ReadStatus::ReadError, ReadProblem::CutShort, false, 0},
};

class MemoChanges : public MemoRead, public ::testing::WithParamInterface<Change> {};

TEST_P(MemoChanges, FileChangedBetweenTwoReads) {
  const Change& c = GetParam();
  const Sealed first = SealB50(1);
  Bytes file = FileOf({first.container});
  ASSERT_EQ(Read(file, 1).status, ReadStatus::Found);

  c.apply(file, first);
  const ContainerRead again = Read(file, 1);
  EXPECT_EQ(again.status, c.status);
  EXPECT_EQ(again.problem, c.problem);
  EXPECT_EQ(memo_.Recalled(), c.recalled ? 1u : 0u);
  if (c.status == ReadStatus::Found) {
    EXPECT_TRUE(ImageHolds(SealB50(c.plainSeed).plain));
  }

  // The memo still holds the first container: a file with it unchanged is read from the memo.
  const uint64_t recalled = memo_.Recalled();
  ASSERT_EQ(Read(FileOf({first.container}), 1).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(first.plain));
  EXPECT_EQ(memo_.Recalled(), recalled + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, MemoChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(MemoRead, OtherSeedsNeverTakeTheKeptBytes) {
  const Bytes file = FileOf({SealB50(1).container});
  ASSERT_EQ(Read(file, 1).status, ReadStatus::Found);
  const ContainerRead other = Read(file, 1, {kMemoSeeds.key ^ 1, kMemoSeeds.check});
  EXPECT_EQ(other.problem, ReadProblem::CheckMismatch);
  EXPECT_EQ(memo_.Recalled(), 0u);
}

// Only the first good container is kept: a damaged one is not, and a later
// one does not replace it.
TEST_F(MemoRead, KeepsTheFirstGoodContainerOnly) {
  const Sealed one = SealB50(1);
  const Sealed two = SealB50(2);
  Bytes damaged = one.container;
  damaged[kContainerHeaderSize + 7] ^= 0x10;
  ASSERT_EQ(Read(FileOf({damaged}), 1).problem, ReadProblem::CheckMismatch);
  EXPECT_FALSE(memo_.Holds());

  const Bytes file = FileOf({one.container, two.container});
  ASSERT_EQ(Read(file, 2).status, ReadStatus::Found);
  ASSERT_EQ(Read(file, 1).status, ReadStatus::Found);
  EXPECT_EQ(memo_.Recalled(), 0u);
  EXPECT_TRUE(ImageHolds(one.plain));
  ASSERT_EQ(Read(file, 2).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(two.plain));
  EXPECT_EQ(memo_.Recalled(), 1u);
}

// The memo's plain bytes equal the registers' for a whole family and both
// forms of the call (in place and from another buffer).
TEST(DescrambleMemo, RecalledBytesEqualTheRegisters) {
  const Family family = Family::P448;
  const Bytes plain = RandomBytes(GetFamilyInfo(family).dataLength, 7);
  Bytes scrambled = plain;
  const uint32_t check = Scramble(scrambled, kMemoSeeds);
  DescrambleMemo memo;
  Bytes out(plain.size());
  EXPECT_EQ(memo.Descramble(scrambled, out, kMemoSeeds, check), check);
  EXPECT_EQ(out, plain);
  Bytes inPlace = scrambled;
  EXPECT_EQ(memo.Descramble(inPlace, inPlace, kMemoSeeds, check), check);
  EXPECT_EQ(inPlace, plain);
  EXPECT_EQ(memo.Recalled(), 1u);
}

// Start-up reads every package, then package 1 once more as the current
// package: that second read takes the kept plain bytes.
TEST(DescrambleMemoStartup, PackageOneIsDescrambledOnce) {
  TempDir dir;
  const std::string path = dir.File("isp");
  WriteExecutable(path, {Seal(MakePackageData(Family::P448, Kind3(53), 1)),
                         Seal(MakePackageData(Family::P448, Kind3(56), 2))});
  LoaderHarness h(path);
  const StartupResult started = LoadPackagesAtStartup(h.ctx);
  ASSERT_TRUE(started.packageLoaded);
  EXPECT_EQ(h.ctx.image.memo().Recalled(), 1u);
  EXPECT_EQ(h.ctx.state.DeviceType, 53);
  EXPECT_EQ(h.ctx.packageSet.PackageList.size(), 2u);

  // The image is package 1 as the registers give it.
  const std::size_t dataLength = GetFamilyInfo(Family::P448).dataLength;
  Bytes image(kProgramImageSize);
  const SharedValues& values = BuiltInSharedValues();
  ASSERT_EQ(ReadPackageFromExecutable(path, 1, {values.containerKeySeed, values.containerCheckSeed}, image).status,
            ReadStatus::Found);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(dataLength),
                         h.ctx.image.begin()));
}

// The kept bytes come from the image's memory and go back to it.
TEST(DescrambleMemo, KeptBytesComeFromTheImageMemory) {
  struct Counting : ImageMemory {
    uint8_t* Allocate(std::size_t size) override {
      ++allocated;
      return HeapImageMemory().Allocate(size);
    }
    void Release(uint8_t* bytes, std::size_t size) override {
      ++released;
      HeapImageMemory().Release(bytes, size);
    }
    int allocated = 0;
    int released = 0;
  } memory;
  const Bytes plain = RandomBytes(GetFamilyInfo(Family::B50).dataLength, 3);
  Bytes scrambled = plain;
  const uint32_t check = Scramble(scrambled, kMemoSeeds);
  {
    DescrambleMemo memo(memory);
    Bytes out(plain.size());
    memo.Descramble(scrambled, out, kMemoSeeds, check ^ 1);  // a check mismatch keeps nothing
    EXPECT_FALSE(memo.Holds());
    memo.Descramble(scrambled, out, kMemoSeeds, check);
    EXPECT_TRUE(memo.Holds());
    EXPECT_EQ(memory.allocated - memory.released, 1);
  }
  EXPECT_EQ(memory.allocated, memory.released);
}

}  // namespace
}  // namespace isp::test
