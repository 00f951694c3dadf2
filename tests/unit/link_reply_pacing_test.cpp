// SPDX-License-Identifier: GPL-2.0-or-later
// When the page compare sleeps through a reply's wire time, and when it goes
// back to looking at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/reply_pacing.h"

namespace isp {
namespace {

// Waits per reply, written as text: '1' a reply seen at the first look, '3' one
// that took three wake-ups.
struct PacingCase {
  const char* name;
  std::string waits;
  bool pacedAtEnd;
};

std::string Repeat(const std::string& part, int times) {
  std::string whole;
  for (int i = 0; i < times; ++i) whole += part;
  return whole;
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string whole;
  for (const std::string& part : parts) whole.append(part);
  return whole;
}

class ReplyPacingCases : public ::testing::TestWithParam<PacingCase> {};

TEST_P(ReplyPacingCases, FollowsWhatTheRepliesCost) {
  ReplyPacing pacing;
  for (const char w : GetParam().waits) pacing.Learn(static_cast<uint64_t>(w - '0'));
  EXPECT_EQ(pacing.On(), GetParam().pacedAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyPacingCases,
    ::testing::Values(
        // A port that hands each reply over at once never needs it.
        PacingCase{"WholeReplies", Repeat("1", 100), false},
        // Byte by byte: on from the first reply in pieces, and kept while the
        // sleeps cover the replies.
        PacingCase{"PiecesThenCovered", Join({"3", Repeat("1", 100)}), true},
        // A machine busy for a while: a burst of late replies early in the
        // pass, then on time again.
        PacingCase{"EarlyBurstOfLateReplies", Join({"3", Repeat("2", 8), Repeat("1", 200)}), true},
        PacingCase{"LateRepliesNowAndThen", Join({"3", Repeat("1111121", 60)}), true},
        // A device that answers later than the wire time every time (a USB
        // adapter's blocks): twelve paced misses end it.
        PacingCase{"AlwaysLate", Join({"3", Repeat("2", 12)}), false},
        PacingCase{"MostlyLate", Join({"3", Repeat("2212", 16)}), false},
        // Once given up, the pass stays with looking at once.
        PacingCase{"GivenUpStaysOff", Join({"3", Repeat("2", 12), "3", Repeat("1", 50)}), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyPacing, ElevenLateRepliesInARowAreABurstTwelveAreADevice) {
  ReplyPacing pacing;
  pacing.Learn(3);
  for (int i = 0; i < 11; ++i) pacing.Learn(2);
  EXPECT_TRUE(pacing.On());
  pacing.Learn(2);
  EXPECT_FALSE(pacing.On());
}

// A miss looks 20 us later, and so does the second in a row; from the third
// each looks twice as much later as the one before. Every two replies in time
// in a row look 10 us sooner.
TEST(ReplyPacing, LooksLaterAfterAMissAndSoonerAfterRepliesInTime) {
  ReplyPacing pacing;
  pacing.Learn(3);
  EXPECT_EQ(pacing.LateUs(), 0u);
  for (int i = 0; i < 4; ++i) pacing.Learn(2);
  EXPECT_EQ(pacing.LateUs(), 160u);
  pacing.Learn(1);
  EXPECT_EQ(pacing.LateUs(), 160u);
  pacing.Learn(1);
  EXPECT_EQ(pacing.LateUs(), 150u);
  for (int i = 0; i < 8; ++i) pacing.Learn(1);
  EXPECT_EQ(pacing.LateUs(), 110u);
  // A reply in time ends a run of misses; a miss starts the count of replies
  // in time again.
  pacing.Learn(1);
  pacing.Learn(2);
  pacing.Learn(1);
  EXPECT_EQ(pacing.LateUs(), 130u);
  // Never sooner than the wire time.
  for (int i = 0; i < 100; ++i) pacing.Learn(1);
  EXPECT_EQ(pacing.LateUs(), 0u);
}

TEST(ReplyPacing, LooksAtMostTwoMillisecondsLate) {
  ReplyPacing pacing;
  pacing.Learn(3);
  for (int i = 0; i < 200; ++i) {
    pacing.Learn(2);
    pacing.Learn(1);
  }
  EXPECT_TRUE(pacing.On());
  EXPECT_EQ(pacing.LateUs(), 2000u);
}

}  // namespace
}  // namespace isp
