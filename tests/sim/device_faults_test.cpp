// SPDX-License-Identifier: GPL-2.0-or-later
// Faults of the simulated devices: lost acknowledgements, ignored writes,
// silence, unplugging, slow answers and damaged bytes, all repeatable by seed.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "packages/page_address.h"
#include "sim/device_factory.h"
#include "sim/support/device_fixture.h"

namespace isp::sim {
namespace {

using scripted::Ack;
using scripted::Concat;
using scripted::DeviceFixture;

// Lets a test name just the fault it needs inside one expression; the other fields keep their
// defaults.
DeviceFaults Faults(const std::function<void(DeviceFaults&)>& set) {
  DeviceFaults faults;
  set(faults);
  return faults;
}

// The start mode is left at its default, and the tests send boot loader commands straight away.
// The family must stay the one WritePage encodes its addresses for, or the pages would land
// elsewhere.
DeviceOptions WithFaults(DeviceFaults faults) {
  DeviceOptions options;
  options.family = Family::P896;
  options.deviceType = 12;
  options.faults = std::move(faults);
  return options;
}

// Builds "#", the page address and a page of equal bytes. Only the first address.size bytes of the
// address array are meaningful, so only those are sent. A fill of 0x00 clears every bit, which
// makes a written page easy to tell from an erased one.
std::vector<uint8_t> WritePage(uint32_t page, uint8_t fill) {
  const PageAddressBytes address = EncodePageAddress(GetFamilyInfo(Family::P896), page);
  return Concat({{'#'},
                 {address.bytes.begin(), address.bytes.begin() + address.size},
                 std::vector<uint8_t>(kPageSize, fill)});
}

class DeviceFaultsTest : public testing::Test, protected DeviceFixture {};

// Acknowledgements are counted from 1, not by page number: page 0 gets the first, so entries 2 and
// 3 hit the writes of pages 1 and 2, and page 3 is answered again.
TEST_F(DeviceFaultsTest, ListedAcknowledgementsAreLost) {
  Make(WithFaults(Faults([](DeviceFaults& f) { f.lostAcks = {2, 3}; })));
  EXPECT_EQ(Command(WritePage(0, 0x00)), Ack());
  EXPECT_TRUE(Command(WritePage(1, 0x00)).empty());
  EXPECT_TRUE(Command(WritePage(2, 0x00)).empty());
  EXPECT_EQ(Command(WritePage(3, 0x00)), Ack());
  // The writes themselves happened.
  EXPECT_EQ(Device().Flash().Page(2)[0], 0x00);
  EXPECT_EQ(Device().Counters().acksLost, 2u);
}

// The sender cannot notice this fault from the answers, which are the same for both pages; only
// the flash content tells them apart.
TEST_F(DeviceFaultsTest, IgnoredPagesAreAcknowledgedButNotWritten) {
  Make(WithFaults(Faults([](DeviceFaults& f) { f.ignoredWritePages = {5}; })));
  EXPECT_EQ(Command(WritePage(5, 0x00)), Ack());
  EXPECT_EQ(Command(WritePage(6, 0x00)), Ack());
  EXPECT_TRUE(Device().Flash().IsPageBlank(5));
  EXPECT_FALSE(Device().Flash().IsPageBlank(6));
  EXPECT_EQ(Device().Counters().writesIgnored, 1u);
}

// Both limits are inclusive. Page 2 itself is still acknowledged and silence begins with the next
// command; with a limit of two commands, the third is the first to go unanswered.
TEST_F(DeviceFaultsTest, SilenceAfterAPageOrAfterSomeCommands) {
  Make(WithFaults(Faults([](DeviceFaults& f) { f.silentAfterPage = 2; })));
  EXPECT_EQ(Command(WritePage(2, 0x00)), Ack());
  EXPECT_TRUE(Command({'Y'}).empty());
  EXPECT_TRUE(Command(WritePage(3, 0x00)).empty());
  EXPECT_TRUE(Device().Silent());

  Make(WithFaults(Faults([](DeviceFaults& f) { f.silentAfterCommands = 2; })));
  EXPECT_EQ(Command({'Y'}).size(), 8u);
  EXPECT_EQ(Command({'Y'}).size(), 8u);
  EXPECT_TRUE(Command({'Y'}).empty());
}

// The device goes away before it stores the page, so page 4 stays blank and gets no
// acknowledgement, while page 3 before it is complete.
TEST_F(DeviceFaultsTest, UnplugsWhenThatPageArrives) {
  Make(WithFaults(Faults([](DeviceFaults& f) { f.unplugAtPage = 4; })));
  EXPECT_EQ(Command(WritePage(3, 0x00)), Ack());
  EXPECT_TRUE(Command(WritePage(4, 0x00)).empty());
  EXPECT_TRUE(Line().Unplugged());
  EXPECT_EQ(Device().Mode(), DeviceMode::Unplugged);
  EXPECT_TRUE(Device().Flash().IsPageBlank(4));
}

TEST_F(DeviceFaultsTest, SlowAnswersLeaveLater) {
  Make(WithFaults({}));
  Command({'Y'});
  // Taken from a device without faults as the base time. Both runs do the same steps on simulated
  // time, so the later comparison can demand exactly 250,000 microseconds more instead of a
  // tolerance.
  const uint64_t quick = Line().Sent().back().timeUs;
  Make(WithFaults(Faults([](DeviceFaults& f) { f.replyDelayUs = 250'000; })));
  Command({'Y'});
  EXPECT_EQ(Line().Sent().back().timeUs, quick + 250'000);
}

TEST_F(DeviceFaultsTest, BlankCheckCanBeMadeToFail) {
  Make(WithFaults(Faults([](DeviceFaults& f) { f.blankCheckFails = true; })));
  const std::vector<uint8_t> answer = Command({0x95});
  EXPECT_EQ(answer.back(), '-');
  // 896 / 2 + 1 is 449: a failed check still sends its 448 leading bytes, and the "-" comes last.
  EXPECT_EQ(answer.size(), 896u / 2 + 1);
}

// Runs the same 40 queries and 40 page writes on a fresh device and returns what came back as one
// byte string. With the commands fixed, two results can differ only through the faults passed in.
std::vector<uint8_t> AnswersUnder(DeviceFaults faults) {
  DeviceFixture fixture;
  fixture.Make(WithFaults(std::move(faults)));
  std::vector<uint8_t> all;
  for (int i = 0; i < 40; ++i) {
    const std::vector<uint8_t> answer = fixture.Command({'Y'});
    all.insert(all.end(), answer.begin(), answer.end());
    all.push_back(0xEE);  // marks where each answer ended
  }
  for (int page = 0; page < 40; ++page) {
    const std::vector<uint8_t> answer =
        fixture.Command(WritePage(static_cast<uint32_t>(page), 0x11));
    // Adds exactly one byte per write, 0x00 standing for a missing answer. The caller relies on
    // this when it takes the last 40 bytes as the acknowledgements.
    all.push_back(answer.empty() ? 0x00 : answer[0]);
  }
  return all;
}

TEST_F(DeviceFaultsTest, RandomFaultsRepeatWithTheirSeed) {
  const DeviceFaults noisy = Faults([](DeviceFaults& f) {
    f.seed = 7;
    f.dropSentBytes = 0.05;
    f.corruptSentBytes = 0.05;
    f.loseAcks = 0.3;
  });
  const std::vector<uint8_t> first = AnswersUnder(noisy);
  EXPECT_EQ(AnswersUnder(noisy), first);

  DeviceFaults otherSeed = noisy;
  otherSeed.seed = 8;
  // Guards against a seed that is ignored, in which case the equality above would hold without
  // proving anything.
  EXPECT_NE(AnswersUnder(otherSeed), first);

  const std::vector<uint8_t> clean = AnswersUnder({});
  EXPECT_NE(first, clean);
  // Some acknowledgements got lost, but not all.
  const auto acks = std::count(first.end() - 40, first.end(), 0x2B);
  // With a loss rate of 0.3, about 28 of 40 acknowledgements are expected, fewer once dropped and
  // damaged bytes are counted. The bounds are wide, and the fixed seed keeps the result the same
  // from run to run.
  EXPECT_GT(acks, 10);
  EXPECT_LT(acks, 40);
}

}  // namespace
}  // namespace isp::sim
