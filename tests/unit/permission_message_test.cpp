// SPDX-License-Identifier: GPL-2.0-or-later
// The permission exchange's messages against bytes reckoned by hand from the
// rules (check: c = rol32(c + byte); scramble: x = rol8(b) + c, XOR T[i mod 7],
// + i, c = x), with the made-up values of support/permit_values.h: seed
// 0x5A5AA5A5, table 07 13 29 3B 4F 61 7D, nonce 01..0C.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/permission_message.h"
#include "support/permit_values.h"

namespace isp {
namespace {

using test::Hex;

// Checks the messages of the permission exchange byte by byte, from the two basic operations up to
// whole messages. MessageCheck and the scramble pair are tested first, since the query, the
// release request and the reply are built on them. A query or request starts with the nonce, is
// filled with spaces and ends in a check; scrambling is a separate step afterwards. A reply
// arrives scrambled and must echo the same nonce. Expected bytes are written out, so an error made
// alike in both directions of the scrambling would still show.
const SharedValues kValues = test::PermitTestValues();
const Nonce kNonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct CheckCase {
  const char* name;
  uint32_t seed;
  std::vector<uint8_t> bytes;
  uint32_t check;
};

TEST(MessageCheckTest, AddsThenRotatesEachByte) {
  // The last case in full: 5A5AA5A5 + 41 = 5A5AA5E6, rotated B4B54BCC; + 42 = B4B54C0E, rotated
  // 696A981D; + 43 = 696A9860, rotated D2D530C0.
  const CheckCase cases[] = {
      {"nothing leaves the seed", 0x5A5AA5A5, {}, 0x5A5AA5A5},
      // 0x80000001 + 1 = 0x80000002, rotated: 0x00000005
      {"top bit comes round", 0x80000001, {0x01}, 0x00000005},
      // 0xFFFFFFFF + 0xFF wraps to 0xFE, rotated 0x1FC; + 0xFF = 0x2FB, rotated 0x5F6
      {"sum wraps at 2^32", 0xFFFFFFFF, {0xFF, 0xFF}, 0x000005F6},
      {"three letters", 0x5A5AA5A5, {'A', 'B', 'C'}, 0xD2D530C0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageCheck(c.seed, c.bytes), c.check);
  }
}

struct ScrambleCase {
  const char* name;
  std::vector<uint8_t> plain;
  std::vector<uint8_t> scrambled;
};

TEST(MessageScrambleTest, BothDirectionsAgainstReckonedBytes) {
  // Positions count from 1 and the carry starts as the message length. The second letter goes on
  // from 97: rol8(42) = 84, + 97 = 1B after the wrap, ^ T[2] 29 = 32, + 2 = 34.
  const ScrambleCase cases[] = {
      {"empty", {}, {}},
      // c = 3: rol8(41) = 82, + 3 = 85, ^ T[1] 13 = 96, + 1 = 97; and so on
      {"three letters", Hex("41 42 43"), Hex("97 34 84")},
      // the top bit rotates round; position 7 takes T[0]; sums wrap
      {"rotation and wrap", Hex("80 FF 00 01 7F FE 55 AA"), Hex("1B 35 11 60 44 42 F2 5C")},
  };
  for (const ScrambleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScrambleMessage(kValues.scrambleTable, c.plain), c.scrambled);
    EXPECT_EQ(DescrambleMessage(kValues.scrambleTable, c.scrambled), c.plain);
  }
}

// The carry is one byte, so length 256 starts it at 0: the first byte is 0 + 0, ^ 13, + 1 = 14.
// The table index uses the full position, 256 mod 7 = 4, while adding 256 changes nothing in a
// byte. The last byte is therefore FF + 06 = 05, ^ 4F = 4A.
TEST(MessageScrambleTest, LengthOf256StartsTheCarryAtZero) {
  std::vector<uint8_t> plain(256);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> scrambled = ScrambleMessage(kValues.scrambleTable, plain);
  ASSERT_EQ(scrambled.size(), 256u);
  EXPECT_EQ(std::vector<uint8_t>(scrambled.begin(), scrambled.begin() + 8), Hex("14 41 81 CC BA BF D3 FA"));
  EXPECT_EQ(std::vector<uint8_t>(scrambled.end() - 4, scrambled.end()), Hex("6D 3F 06 4A"));
  EXPECT_EQ(DescrambleMessage(kValues.scrambleTable, scrambled), plain);
}

TEST(QueryTest, NonceThenPhrasesThenSpacesThenTheCheckOfTheFirst216) {
  const std::vector<uint8_t> query = BuildQuery(kValues, kNonce);
  ASSERT_EQ(query.size(), 224u);
  std::string expected(kNonce.begin(), kNonce.end());
  expected += "QUERY-PHRASE-016IDENT-PHRASE-0017";
  // Nonce and phrases take 12 + 16 + 17 = 45 bytes, and spaces fill up to 220. With the four check
  // bytes that makes 224. Positions 217 to 220 lie outside the check.
  expected.resize(220, ' ');
  const std::vector<uint8_t> check = Hex("44 30 3D 9A");  // over positions 1..216, low byte first
  expected.append(check.begin(), check.end());
  EXPECT_EQ(std::string(query.begin(), query.end()), expected);

  const std::vector<uint8_t> scrambled = ScrambleMessage(kValues.scrambleTable, query);
  EXPECT_EQ(std::vector<uint8_t>(scrambled.begin(), scrambled.begin() + 16),
            Hex("F2 E1 DF AC DC 9B B5 DE E2 D7 AD B0 3C EF 79 44"));
  EXPECT_EQ(std::vector<uint8_t>(scrambled.end() - 8, scrambled.end()), Hex("AC D9 0B 4C 78 97 4B 67"));
}

TEST(ReleaseRequestTest, DescriptionsAtTheirPlacesPaddedWithSpaces) {
  const std::vector<uint8_t> request = BuildReleaseRequest(kValues, kNonce, "Panel v1.23", "Pack v2.00");
  ASSERT_EQ(request.size(), 224u);
  std::string expected(kNonce.begin(), kNonce.end());
  expected += "RELEASE-PHRASE16Panel v1.23";
  // The device text starts after 12 + 16 = 28 bytes and has 96 places up to 124; the package text
  // has another 96 up to 220.
  expected.resize(124, ' ');
  expected += "Pack v2.00";
  expected.resize(220, ' ');
  const std::vector<uint8_t> check = Hex("6A 27 7E 35");
  expected.append(check.begin(), check.end());
  EXPECT_EQ(std::string(request.begin(), request.end()), expected);
}

TEST(ReleaseRequestTest, LongDescriptionsGetNoSpacesAndTheRequestStaysWithin255) {
  // A text past its 96 places isn't cut, it pushes the next one along. The device fills indexes 28
  // to 127, so the package begins at 128.
  const std::string device(100, 'd');  // ends at position 128, past 124
  const std::vector<uint8_t> past124 = BuildReleaseRequest(kValues, kNonce, device, "p");
  ASSERT_EQ(past124.size(), 224u);
  EXPECT_EQ(past124[127], 'd');
  EXPECT_EQ(past124[128], 'p');  // right after the device's, no spaces between
  EXPECT_EQ(past124[129], ' ');

  // These 268 bytes are cut to 251, which leaves room for the four check bytes within 255.
  const std::string package(140, 'p');  // 28 + 100 + 140 bytes before the check
  const std::vector<uint8_t> longest = BuildReleaseRequest(kValues, kNonce, device, package);
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(longest[250], 'p');
  // The check still covers the first 216 bytes only.
  const uint32_t check = MessageCheck(kValues.messageCheckSeed, std::span(longest).first(216));
  // The check goes out low byte first, so its top byte is the last of the message.
  EXPECT_EQ(longest[251], static_cast<uint8_t>(check));
  EXPECT_EQ(longest[254], static_cast<uint8_t>(check >> 24));
}

TEST(ReleaseDescriptionTest, NameVAndAtMost96CharactersOfTheVersion) {
  EXPECT_EQ(ReleaseDescription("CA-64", "1.23 2026-10-01"), "CA-64 v1.23 2026-10-01");
  // Only the version is cut; name and " v" come on top. The result here has 103 characters, more
  // than the 96 places a release request sets aside.
  const std::string version = std::string(96, 'x') + "CUT";
  EXPECT_EQ(ReleaseDescription("CA-64", version), "CA-64 v" + std::string(96, 'x'));
}

struct PermissionReplyCase {
  const char* name;
  std::vector<uint8_t> received;
  bool valid;
};

TEST(ReplyTest, OnlyExactly32BytesEchoingTheNonceWithPhraseAndCheck) {
  const PermissionReplyCase cases[] = {
      {"valid", Hex("34 1F 27 6C 14 6B 7D 9E 8A B7 95 D0 AC D5 07 46 04 01 D9 0E B4 61 A9 8A 6E 8D AD 32 54 F6 2F 55"),
       true},
      {"first four bytes are not examined",
       Hex("CF 05 BC D8 C0 BF C9 CA 06 33 19 54 28 49 5B 6A E8 DD F5 F2 90 3D D5 66 D2 31 09 86 8C 1E 48 F9"), true},
      {"31 bytes", Hex("34 1F 27 6C 14 6B 7D 9E 8A B7 95 D0 AC D5 07 46 04 01 D9 0E B4 61 A9 8A 6E 8D AD 32 54 F6 2F"),
       false},
      {"40 bytes holding a valid reply",
       Hex("3C 17 2F 64 0C 73 85 A6 A2 9F ED A8 D4 FD 0F 1E AC 19 F1 F6 9C 69 01 B2 26 C5 75 FA 1C AE F7 2D 6D 32 58 "
           "6F 6B 76 60 29"),
       false},
      {"another nonce with its correct check",
       Hex("34 1F 27 6C 14 6B 7D 9E 8A B7 95 D0 AC D5 07 18 B2 13 EB F8 9A 43 CB 68 D0 2F 07 88 86 2C 79 AB"), false},
      {"another answer phrase",
       Hex("34 1F 27 6C 14 6B 7D 9E 8A B7 95 D0 AC D5 07 46 04 01 D9 0E B4 61 A9 8A 6E 8D AD 30 4E E0 4D F7"), false},
      {"check off by one bit",
       Hex("34 1F 27 6C 14 6B 7D 9E 8A B7 95 D0 AC D5 07 46 04 01 D9 0E B4 61 A9 8A 6E 8D AD 32 54 F6 2F 57"), false},
      {"nothing", {}, false},
  };
  for (const PermissionReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidReply(kValues, kNonce, c.received), c.valid);
  }
}

}  // namespace
}  // namespace isp
