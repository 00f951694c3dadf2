// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/version_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "packages/identity_block.h"
#include "packages/image_fingerprint.h"
#include "support/identity_record.h"

namespace isp {
namespace {

using test::Record;

TEST(ImageFingerprint, KnownValues) {
  std::vector<uint8_t> ascending(128);
  for (std::size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> erased(128, 0xFF);
  const struct {
    std::vector<uint8_t> bytes;
    uint16_t value;
  } cases[] = {
      {{}, 0x9B45},
      {{0x00}, 0x4041},
      {{0x00, 0xFF}, 0x88C6},
      {{'I', 'S', 'P'}, 0x370A},
      {ascending, 0xC8A6},
      {erased, 0x9BBE},  // an erased tail is what the table calls a prototype
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FingerprintOf(c.bytes), c.value) << c.bytes.size() << " bytes";
  }
}

// H is the high byte of the value and L the low one, so 0x40 and 0x41 read as 0x4041. Start must
// bring back the value of an empty image, or a reused object would carry over the previous one.
TEST(ImageFingerprint, RegistersAreFedByteByByteAndRestart) {
  ImageFingerprint f;
  EXPECT_EQ(f.Value(), 0x9B45);
  f.Add(0x00);
  EXPECT_EQ(f.H, 0x40);
  EXPECT_EQ(f.L, 0x41);
  f.Add(0xFF);
  EXPECT_EQ(f.Value(), 0x88C6);
  f.Start();
  EXPECT_EQ(f.Value(), 0x9B45);
}

// A few rows of the real table and one whose digits are out of range.
constexpr std::array<FingerprintRow, 8> kTable = {{
    {0x0000, 0x8201},
    {0x1234, 0x8ABC},
    {0x52CD, 0x8100},
    {0x8F20, 0x0100},
    {0x9BBE, 0xFFFF},
    {0xCCD8, 0x0959},
    {0xEECC, 0x8959},
    {0xFFF0, 0x8322},
}};

// The top bit of a word selects 24MHz and clock variant 1, and the lower three hex digits are the
// version: 0x8201 gives "2.01 24MHz" and 0x0100 gives "1.00 12MHz". In 0x8ABC the digits exceed 9
// and become question marks, but the clock is still read. The word 0xFFFF means prototype, and a
// fingerprint without a row gives "unknown"; both report clock variant 1.
TEST(LookupVersion, TableDecidesWithoutBlock) {
  const struct {
    uint16_t fingerprint;
    std::string record;
    uint8_t clock;
  } cases[] = {
      {0x0000, Record(0, 2, "2.01 24MHz"), 1},
      {0x8F20, Record(0, 2, "1.00 12MHz"), 0},
      {0x52CD, Record(0, 2, "1.00 24MHz"), 1},
      {0xCCD8, Record(0, 2, "9.59 12MHz"), 0},
      {0xEECC, Record(0, 2, "9.59 24MHz"), 1},
      {0xFFF0, Record(0, 2, "3.22 24MHz"), 1},
      {0x1234, Record(0, 2, "?.?? 24MHz"), 1},
      {0x9BBE, Record(0, 0, "prototype"), 1},
      {0x1111, Record(0, 1, "unknown"), 1},
      {0xFFFF, Record(0, 1, "unknown"), 1},
  };
  for (const auto& c : cases) {
    const VersionLookupResult r = LookupVersion({}, c.fingerprint, kTable);
    EXPECT_EQ(r.record, c.record) << std::hex << c.fingerprint;
    EXPECT_EQ(r.clockVariant, c.clock) << std::hex << c.fingerprint;
    EXPECT_EQ(r.deviceType, std::nullopt);
    EXPECT_EQ(r.language, 255);
  }
}

TEST(LookupVersion, EmptyTableKnowsNothing) {
  EXPECT_EQ(LookupVersion({}, 0x0000, {}).record, Record(0, 1, "unknown"));
  EXPECT_EQ(VersionWordOf(0x0000, {}), kMissingWord);
  EXPECT_EQ(VersionWordOf(0x8F20, kTable), 0x0100);
  // One above an existing row: only an exact match counts, not the nearest entry.
  EXPECT_EQ(VersionWordOf(0x8F21, kTable), kMissingWord);
}

class LookupWithBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    const IdentityBuild built =
        BuildIdentityBlock({5, 262, 4, "1.47", "2019-03-05", "GERMAN module"});
    // A fatal failure in SetUp keeps the test body from running, so no test works on the zeroed
    // array.
    ASSERT_TRUE(built.ok()) << built.error;
    validKind5 = built.block;
  }
  std::array<uint8_t, 64> validKind5{};
};

TEST_F(LookupWithBlock, ValidBlockWinsOverAnyFingerprint) {
  const IdentityResult parsed = ParseIdentityBlock(validKind5);
  for (uint16_t fingerprint : {0x0000, 0x8F20, 0x9BBE, 0x1111}) {
    const VersionLookupResult r = LookupVersion(validKind5, fingerprint, kTable);
    EXPECT_EQ(r.record, parsed.record) << std::hex << fingerprint;
    EXPECT_EQ(r.deviceType, 262);
    EXPECT_EQ(r.language, 4);
    // For 0x8F20 the table alone would give 0, so this shows that the clock variant does not come
    // from the table either.
    EXPECT_EQ(r.clockVariant, 1);
  }
}

TEST_F(LookupWithBlock, InvalidBlockFallsBackToTheTable) {
  std::array<uint8_t, 64> broken = validKind5;
  broken[52] ^= 0x01;  // checksum
  const VersionLookupResult r = LookupVersion(broken, 0x8F20, kTable);
  EXPECT_EQ(r.record, Record(0, 2, "1.00 12MHz"));
  // A block that was passed but is not valid gives device type 0; with no block at all the field
  // stays empty, as the table test expects. Callers can tell the two apart by this.
  EXPECT_EQ(r.deviceType, 0);
  EXPECT_EQ(r.language, 255);
  EXPECT_EQ(r.clockVariant, 0);
}

// Only a whole block can be valid; a short or long one is read no further than its end.
TEST_F(LookupWithBlock, BlockOfAnotherSizeCountsAsNotValid) {
  std::vector<uint8_t> longer(validKind5.begin(), validKind5.end());
  longer.push_back(0);
  // 65, 63 and 1 bytes. The first 64 bytes of `longer` are still the valid block, so its size
  // alone must make it fail.
  const std::vector<std::vector<uint8_t>> blocks = {
      longer,
      {validKind5.begin(), validKind5.end() - 1},
      {5},
  };
  for (const auto& block : blocks) {
    const VersionLookupResult r = LookupVersion(block, 0x0000, kTable);
    EXPECT_EQ(r.record, Record(0, 2, "2.01 24MHz")) << block.size();
    EXPECT_EQ(r.deviceType, 0) << block.size();
    EXPECT_EQ(r.language, 255);
  }
}

}  // namespace
}  // namespace isp
