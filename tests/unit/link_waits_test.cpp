// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting, stop and error retry: the pump step's countdown rules, the delay,
// the time-out convention, the acknowledged command and the timing command.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "support/fake_link.h"
#include "support/recording_link_observer.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LinkRig;

// --- PumpStep ----------------------------------------------------------------------

struct PumpCase {
  const char* name;
  uint32_t countdown;
  uint32_t lastTick;
  uint32_t now;
  uint32_t expectedCountdown;
  bool expectedStop;
};

class PumpStepTest : public ::testing::TestWithParam<PumpCase> {};

// The time charged is now - LastTick, cut to 100 ms, so a gap of 5000 ms takes a countdown of 5000
// only down to 4900.
TEST_P(PumpStepTest, AdvancesTheCountdownByTheCappedElapsedTime) {
  const PumpCase& c = GetParam();
  LinkRig rig;
  rig.state.Countdown = c.countdown;
  rig.state.LastTick = c.lastTick;
  rig.host.now = c.now;

  rig.link.PumpStep();

  EXPECT_EQ(rig.state.Countdown, c.expectedCountdown);
  EXPECT_EQ(rig.state.StopRequest, c.expectedStop);
  // LastTick takes the time at which the step began, even when the cap charged less, so the
  // uncharged part of a gap is gone for good.
  EXPECT_EQ(rig.state.LastTick, c.now);
  EXPECT_EQ(rig.host.processEventsCalls, 1u);
}

// Zero means no limit, so a countdown that runs out is held at 1 and a stop is raised: 100 - 100
// gives 1 with a stop, while 101 - 100 gives 1 without. In TickWraps the unsigned difference 0x10
// - 0xFFFFFFF0 is 32, and 1000 - 32 = 968.
INSTANTIATE_TEST_SUITE_P(
    Cases, PumpStepTest,
    ::testing::Values(PumpCase{"NoLimitStaysZero", 0, 0, 5000, 0, false},
                      PumpCase{"Subtracts", 1000, 960, 1000, 960, false},
                      PumpCase{"BusyFiveSecondsCountsHundred", 5000, 0, 5000, 4900, false},
                      PumpCase{"NoTimePassed", 1000, 500, 500, 1000, false},
                      PumpCase{"ReachesZero", 100, 0, 100, 1, true},
                      PumpCase{"PassesZero", 50, 0, 100, 1, true},
                      PumpCase{"JustAbove", 101, 0, 100, 1, false},
                      PumpCase{"TickWraps", 1000, 0xFFFFFFF0u, 0x10, 968, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PumpStepTest, CountdownZeroNeverTimesOut) {
  LinkRig rig;
  for (int i = 0; i < 2000; ++i) rig.link.PumpStep();
  EXPECT_GT(rig.host.now, 10000u);
  EXPECT_EQ(rig.state.Countdown, 0u);
  EXPECT_FALSE(rig.state.StopRequest);
}

TEST(PumpStepTest, BlocksOnlyWhenNothingIsWaiting) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.link.PumpStep();
  EXPECT_EQ(rig.host.waitCalls, 1u);

  rig.serial.Feed(Bytes{0x2B});
  // The waiting byte must keep this step from blocking, and the step must leave it in place for
  // ReceiveByte below.
  rig.link.PumpStep();
  EXPECT_EQ(rig.host.waitCalls, 1u) << "a byte is waiting: no blocking";
  uint8_t b = 0;
  EXPECT_TRUE(rig.link.ReceiveByte(b));
  EXPECT_EQ(b, 0x2B);
}

// A quiet line sleeps until the countdown reaches the time-out threshold
// (at most the 100 ms a step may count), not in short fixed slices; below the
// threshold, without a countdown, or after a stop, steps stay short.
TEST(PumpStepTest, QuietStepSleepsUntilTheThresholdAtMostHundredMs) {
  struct Case {
    uint32_t countdown;
    bool stop;
    uint32_t slept;
  };
  // A wait counts as timed out below 200, so the sleep aims at 199: 250 - 199 = 51 and 201 - 199 =
  // 2. From 5000 the distance is 4801, cut to 100 because a longer sleep could not be charged in
  // full. The other three cases have no threshold to aim at and take 10 ms.
  const Case cases[] = {{5000, false, 100}, {250, false, 51}, {201, false, 2},
                        {150, false, 10},   {0, false, 10},   {5000, true, 10}};
  for (const Case& c : cases) {
    LinkRig rig;
    rig.OpenQuietly();
    rig.SyncTick();
    rig.state.Countdown = c.countdown;
    rig.state.StopRequest = c.stop;
    const uint32_t before = rig.host.now;
    rig.link.PumpStep();
    EXPECT_EQ(rig.host.waitCalls, 1u) << c.countdown;
    EXPECT_EQ(rig.host.now - before, c.slept) << c.countdown;
  }
}

// The time a step slept belongs to the wait that was running; a countdown the
// caller sets after it starts in full.
TEST(PumpStepTest, CountdownSetAfterAWaitIsNotChargedForIt) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.SyncTick();
  rig.state.Countdown = 5000;
  rig.link.PumpStep();
  ASSERT_GT(rig.host.now, 0u);
  rig.state.Countdown = 1200;  // a new command went out
  rig.serial.Feed(Bytes{kAcknowledge}, 30);
  // The 100 ms slept by the step before must not be taken from the new value. This step sleeps the
  // 30 ms until the byte is due, and the next one charges them: 1200 - 30 = 1170.
  rig.link.PumpStep();
  EXPECT_EQ(rig.state.Countdown, 1200u);
  rig.link.PumpStep();
  EXPECT_EQ(rig.state.Countdown, 1170u) << "the 30 ms until the answer count";
}

// A loop that sleeps outside the pump (a port that must reappear) loses at
// most its own sleep to the 100 ms cap, never the time the pump slept.
TEST(PumpStepTest, TimeThePumpSleptIsNotLostToTheCap) {
  LinkRig rig;
  rig.SyncTick();
  rig.state.Countdown = 50000;
  // From the second round on, 225 ms have passed at each step: 100 from the previous pump sleep
  // and 125 from the caller. One cap on the sum would charge 100 and lose the rest, so the two are
  // counted apart: 50000 - 1000 - 900 = 48100.
  for (int i = 0; i < 10; ++i) {
    rig.host.Sleep(125);
    rig.link.PumpStep();
  }
  // 100 for each sleep of 125 ms, and 100 for each of the nine pump sleeps
  // counted by a later step.
  EXPECT_EQ(rig.state.Countdown, 50000u - 10 * 100 - 9 * 100);
  EXPECT_EQ(rig.host.now, 10u * 125 + 10 * 100);
}

TEST(PumpStepTest, InputNobodyTakesDoesNotStopTheClock) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.SyncTick();
  rig.state.Countdown = 5000;
  // Sends 60 blocks of 25 bytes, one every 10 ms, so 1500 bytes arrive by 590 ms and nobody reads
  // them. A waiting byte keeps a step from blocking, yet the delay must still let the clock move
  // on.
  for (int i = 0; i < 60; ++i) rig.serial.Feed(Bytes(25, 0x31), static_cast<uint32_t>(i * 10));

  rig.link.Delay(1000);

  EXPECT_GE(rig.host.now, 1000u);
  EXPECT_LE(rig.host.now, 1010u);
  // What waited was kept, up to the 1024 bytes of the input queue.
  std::size_t kept = 0;
  uint8_t b = 0;
  while (rig.link.RSread(b)) ++kept;
  EXPECT_EQ(kept, 1024u);
}

TEST(PumpStepTest, HidBytesNobodyTakesDoNotStopTheClock) {
  LinkRig rig;
  rig.state.DeviceType = 100;
  rig.SyncTick();
  rig.link.DeliverHidInput(Bytes{1, 2, 3}, 3);
  rig.state.Countdown = 5000;
  rig.link.Delay(500);
  EXPECT_GE(rig.host.now, 500u);
  EXPECT_EQ(rig.link.HidBytesAvailable(), 3);
}

TEST(PumpStepTest, BlockingEndsWhenTheCountdownCrossesTheTimeOut) {
  LinkRig rig;
  rig.SyncTick();
  // The first step sleeps 205 - 199 = 6 ms and the second charges them, so two steps are enough. A
  // full sleep of 100 ms would have overshot to 105.
  rig.state.Countdown = 205;
  rig.link.PumpStep();
  rig.link.PumpStep();
  EXPECT_EQ(rig.state.Countdown, 199u) << "the wait woke in time to see the time-out";
}

TEST(AwaitByteTest, Countdown150IsTimedOutAtOnce) {
  LinkRig rig;
  rig.SyncTick();
  rig.state.Countdown = 150;
  // 150 is already under the threshold of 200, so one pump step runs and the wait gives up. A
  // time-out seen here is told by nullopt alone; the stop is raised only when the countdown runs
  // out.
  EXPECT_EQ(rig.link.AwaitByte(), std::nullopt);
  EXPECT_EQ(rig.host.processEventsCalls, 1u);
  EXPECT_FALSE(rig.state.StopRequest);
}

TEST(AwaitByteTest, Countdown250LetsMoreStepsRun) {
  LinkRig rig;
  rig.SyncTick();
  rig.state.Countdown = 250;
  EXPECT_EQ(rig.link.AwaitByte(), std::nullopt);
  EXPECT_GE(rig.host.processEventsCalls, 2u);
  EXPECT_LT(rig.state.Countdown, 200u);
}

TEST(AwaitByteTest, ReturnsTheByteThatArrives) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.SyncTick();
  rig.state.Countdown = 1200;
  rig.serial.Feed(Bytes{0x3F}, 700);
  EXPECT_EQ(rig.link.AwaitByte(), 0x3F);
  EXPECT_EQ(rig.host.now, 700u);
}

TEST(AwaitByteTest, StopEndsTheWait) {
  LinkRig rig;
  rig.SyncTick();
  rig.state.Countdown = 0;
  rig.host.After(3000, [&] { rig.state.StopRequest = true; });
  // With a countdown of 0 there is no time-out and no byte comes, so only the stop at 3000 ms can
  // end the wait. It is noticed within one step of 10 ms, hence the bound of 3010.
  EXPECT_EQ(rig.link.AwaitByte(0), std::nullopt);
  EXPECT_GE(rig.host.now, 3000u);
  EXPECT_LE(rig.host.now, 3010u);
}

TEST(DelayTest, LastsTheGivenTimeOnTheCountdown) {
  LinkRig rig;
  rig.SyncTick();
  rig.state.Countdown = 5000;
  rig.link.Delay(300);
  EXPECT_GE(rig.host.now, 300u);
  EXPECT_LT(rig.host.now, 320u);
  EXPECT_LE(rig.state.Countdown, 4700u);
}

TEST(DelayTest, WithoutCountdownItLastsUntilTheStop) {
  LinkRig rig;
  rig.SyncTick();
  rig.host.After(2500, [&] { rig.state.StopRequest = true; });
  // A countdown of 0 does not move, so the 100 ms asked for never run out and the stop at 2500 ms
  // has to end the delay. A caller needs a running countdown for Delay to keep its time.
  rig.link.Delay(100);
  EXPECT_GE(rig.host.now, 2500u);
  EXPECT_LT(rig.host.now, 2520u);
}

// --- SendAcked ---------------------------------------------------------------------

// Whether a write is an ISP command frame whose command has n bytes.
bool IsCommandFrame(std::span<const uint8_t> bytes, uint8_t n) {
  // The size test comes first so that the indexed bytes exist. A command of three bytes starts
  // with 00 00 00 03, as in ExampleFrameOf16000ForF256, and so matches n = 3.
  return bytes.size() > 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == n;
}

std::size_t CountCommandFrames(const LinkRig& rig, uint8_t n) {
  std::size_t count = 0;
  for (const Bytes& w : rig.serial.Writes()) count += IsCommandFrame(w, n) ? 1 : 0;
  return count;
}

const Bytes kOneByteCommand{0x49};
// The key command is told from the tested command by its length alone, so a command under test
// must not be five bytes long.
constexpr uint8_t kKeyCommandLength = 5;

struct AckRig : LinkRig {
  explicit AckRig(Family family) {
    state.ProcessorFamily = family;
    state.DeviceType = 5;
    OpenQuietly();
    SyncTick();
  }
};

TEST(SendAckedTest, AcknowledgedAtOnceSendsOnce) {
  AckRig rig(Family::P224);
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (IsCommandFrame(w, 1)) rig.serial.Feed(Bytes{0x2B}, 30);
  };
  EXPECT_TRUE(rig.link.SendAcked(kOneByteCommand, false));
  EXPECT_EQ(rig.serial.Writes(), (std::vector<Bytes>{BuildPlainIspFrame(kOneByteCommand)}));
  EXPECT_TRUE(rig.op.Log().empty());
}

TEST(SendAckedTest, OtherBytesDoNotEndTheWait) {
  AckRig rig(Family::P224);
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The acknowledgement comes last in the group: the two bytes before it must be read and passed
    // over within the same attempt.
    if (IsCommandFrame(w, 1)) rig.serial.Feed(Bytes{0x3F, 0x21, 0x2B}, 300);
  };
  EXPECT_TRUE(rig.link.SendAcked(kOneByteCommand, false));
  EXPECT_EQ(CountCommandFrames(rig, 1), 1u);
}

TEST(SendAckedTest, FourAttemptsWithAKeyExchangeBeforeEachRepeat) {
  AckRig rig(Family::P224);
  std::vector<char> order;  // 'c' command, 'k' key command
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (IsCommandFrame(w, 1)) order.push_back('c');
    if (IsCommandFrame(w, kKeyCommandLength)) order.push_back('k');
  };
  rig.op.Expect("Error - try again ?", Answer::No, 1);

  EXPECT_FALSE(rig.link.SendAcked(kOneByteCommand, false));

  // A silent device: each key exchange takes its four rounds.
  const std::string expected = "c" "kkkk" "c" "kkkk" "c" "kkkk" "c";
  // Three repeats follow the first attempt, each after one key exchange, which makes 4 commands
  // and 3 * 4 = 12 key commands in this order.
  EXPECT_EQ(std::string(order.begin(), order.end()), expected);
  ASSERT_EQ(rig.op.Log().size(), 1u);
  EXPECT_EQ(rig.op.Log()[0].text, "Error - try again ?");
  // A No is recorded as an operator's stop, with the same three values that
  // NoQuestionAfterTheOperatorStopped sets by hand.
  EXPECT_TRUE(rig.state.UserStop);
  EXPECT_TRUE(rig.state.StopRequest);
  EXPECT_EQ(rig.state.Countdown, 0u);
}

TEST(SendAckedTest, TheWatcherHearsEachTimeOutRepeatAndKeyRound) {
  AckRig rig(Family::P224);
  test::RecordingLinkObserver watcher;
  rig.link.SetObserver(&watcher);
  int keys = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The device answers the second key of the first repeat, then the command.
    if (IsCommandFrame(w, kKeyCommandLength) && ++keys == 2) rig.serial.Feed(Bytes{0x2B}, 20);
    if (IsCommandFrame(w, 1) && keys == 2) rig.serial.Feed(Bytes{0x2B}, 20);
  };
  const WaitLabel label(rig.link, "the page 9 acknowledgement");
  EXPECT_TRUE(rig.link.SendAcked(kOneByteCommand, false));
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"time-out the page 9 acknowledgement",
                                                      "attempt 2 for the page 9 acknowledgement", "key 1 none",
                                                      "key 2 ack"}));
}

TEST(SendAckedTest, BFamilyQuestionListsTheBytesReceived) {
  AckRig rig(Family::B64);
  int commands = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (IsCommandFrame(w, 1) && ++commands == 4) rig.serial.Feed(Bytes{0x3F, 0x3F}, 20);
  };
  rig.op.Expect("Error - try again ?", Answer::No);
  EXPECT_FALSE(rig.link.SendAcked(kOneByteCommand, false));
  ASSERT_EQ(rig.op.Log().size(), 1u);
  EXPECT_EQ(rig.op.Log()[0].text, "Error - try again ?\n\nErrors: 0x3F 0x3F");
}

TEST(SendAckedTest, ReceivedBytesOfAllFourAttemptsAreListed) {
  AckRig rig(Family::B512);
  uint8_t next = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // Each attempt gets a byte of its own, 0x01 to 0x04, so the question's text shows their order,
    // and that neither a repeat nor the key exchange before it clears the list.
    if (IsCommandFrame(w, 1)) rig.serial.Feed(Bytes{++next}, 20);
  };
  rig.op.Expect("Error - try again ?", Answer::No);
  EXPECT_FALSE(rig.link.SendAcked(kOneByteCommand, false));
  ASSERT_EQ(rig.op.Log().size(), 1u);
  EXPECT_EQ(rig.op.Log()[0].text, "Error - try again ?\n\nErrors: 0x01 0x02 0x03 0x04");
}

TEST(SendAckedTest, YesIsRememberedForThreeSequences) {
  AckRig rig(Family::F256);
  rig.op.Expect("Error - try again ?", Answer::Yes);
  rig.op.Expect("Error - try again ?", Answer::No);

  EXPECT_FALSE(rig.link.SendAcked(kOneByteCommand, false));

  EXPECT_EQ(rig.op.Log().size(), 2u);
  // The first failed sequence asks and gets Yes; the second, third and fourth fail without a
  // question; the fifth asks again and gets No. That is 20 commands for two questions.
  EXPECT_EQ(CountCommandFrames(rig, 1), 5u * 4u) << "five sequences of four attempts";
  EXPECT_TRUE(rig.state.UserStop);
}

TEST(SendAckedTest, YesRepeatsUntilTheDeviceAcknowledges) {
  AckRig rig(Family::P224);
  int commands = 0;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The sixth command is the second attempt of the second sequence (4 + 2), so the success comes
    // in the middle of a repeat the operator allowed.
    if (IsCommandFrame(w, 1) && ++commands == 6) rig.serial.Feed(Bytes{0x2B}, 10);
  };
  rig.op.Expect("Error - try again ?", Answer::Yes);
  EXPECT_TRUE(rig.link.SendAcked(kOneByteCommand, false));
  EXPECT_EQ(commands, 6);
  EXPECT_FALSE(rig.state.StopRequest);
}

TEST(SendAckedTest, NoQuestionAfterTheOperatorStopped) {
  AckRig rig(Family::P224);
  // 500 ms falls inside the first attempt's wait, which lasts about 1000 ms for this family (from
  // 1200 down to the threshold of 200). The remaining attempts must then be dropped too.
  rig.host.After(500, [&] {
    rig.state.Countdown = 0;
    rig.state.StopRequest = true;
    rig.state.UserStop = true;
  });
  EXPECT_FALSE(rig.link.SendAcked(kOneByteCommand, false));
  EXPECT_TRUE(rig.op.Log().empty());
  EXPECT_EQ(CountCommandFrames(rig, 1), 1u);
}

// An operator that lets bytes arrive while the question is open and answers No.
class FeedingOperator : public Operator {
 public:
  explicit FeedingOperator(std::function<void()> whileAsked) : whileAsked_(std::move(whileAsked)) {}
  Answer Ask(std::string_view, int) override {
    ++asked;
    whileAsked_();
    return Answer::No;
  }
  void ShowMessage(std::string_view, MessageIcon) override {}
  ListChoice ChooseFromList(std::string_view, std::string_view,
                            const std::vector<std::string>&) override {
    return {};
  }
  ListChoice ChooseCardAddress(std::string_view, const std::vector<std::string>&,
                               std::size_t) override {
    return {};
  }
  std::optional<std::string> InputText(std::string_view, std::string_view,
                                       std::string_view) override {
    return std::nullopt;
  }
  bool ChoosePortDialog(const PortDialogOffer&, PortOptions&, std::string&) override {
    return false;
  }
  int asked = 0;

 private:
  std::function<void()> whileAsked_;
};

TEST(SendAckedTest, AfterTheQuestionDiscards65536Bytes) {
  CycleState state;
  test::ManualClockHost host;
  test::FakeSerial serial(host);
  test::RecordingStatus status;
  const SharedValues values = test::LinkTestValues();
  PackageSet packages;
  // The lambda holds serial by reference, so serial has to be declared before op. It feeds ten
  // bytes more than the discard takes, and 0x21 is no acknowledgement.
  FeedingOperator op([&] { serial.Feed(Bytes(65536 + 10, 0x21)); });
  Link link(state, host, serial, op, status, values, packages);
  link.SelectPort("COM1");
  ASSERT_TRUE(link.RSinit(kBaud19200, 'N'));
  state.ProcessorFamily = Family::P224;
  state.DeviceType = 5;
  state.LastTick = host.now;

  EXPECT_FALSE(link.SendAcked(kOneByteCommand, false));

  EXPECT_EQ(op.asked, 1);
  std::size_t left = 0;
  uint8_t b = 0;
  while (link.ReceiveByte(b)) ++left;
  // Ten left over shows both sides of the limit: 65536 bytes are thrown away, and what follows
  // them stays readable.
  EXPECT_EQ(left, 10u);
}

struct TimeoutCase {
  Family family;
  bool longCommand;
  uint32_t timeoutMs;
};

class AckTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

// The acknowledgement counts while the countdown from T is 200 or more.
TEST_P(AckTimeoutTest, WaitsForTheFamilysTime) {
  const TimeoutCase& c = GetParam();
  // One answer falls on each side of the limit. For 1200 they come at 950 and 1050 ms, when the
  // countdown would stand at 250 and 150.
  for (const uint32_t ackAfter : {c.timeoutMs - 250, c.timeoutMs - 150}) {
    AckRig rig(c.family);
    bool first = true;
    rig.serial.onWrite = [&](std::span<const uint8_t> w) {
      // Only the first command is answered. The late byte arrives after that command's wait has
      // ended and must not pass for the answer to a repeat, or SendAcked would return true.
      if (IsCommandFrame(w, 1) && first) rig.serial.Feed(Bytes{0x2B}, ackAfter);
      if (IsCommandFrame(w, 1)) first = false;
    };
    const bool inTime = ackAfter == c.timeoutMs - 250;
    if (!inTime) rig.op.Expect("Error - try again ?", Answer::No);

    EXPECT_EQ(rig.link.SendAcked(kOneByteCommand, c.longCommand), inTime)
        << GetFamilyInfo(c.family).name << " ack after " << ackAfter;
    EXPECT_EQ(CountCommandFrames(rig, 1) == 1, inTime);
    if (c.longCommand) {
      EXPECT_EQ(rig.status.lines.empty() ? 0u : rig.status.lines.back().progressTotal, c.timeoutMs);
    } else {
      EXPECT_EQ(rig.status.progressCalls, 0u);
    }
  }
}

// The flag and the time are separate: F512 is sent as a long command, keeps 1200 ms and must still
// report progress, while R224 waits 3000 ms without the flag.
INSTANTIATE_TEST_SUITE_P(
    Families, AckTimeoutTest,
    ::testing::Values(TimeoutCase{Family::P224, false, 1200}, TimeoutCase{Family::P1920, true, 20000},
                      TimeoutCase{Family::R960, true, 20000}, TimeoutCase{Family::P16256, true, 30000},
                      TimeoutCase{Family::P9600, true, 30000}, TimeoutCase{Family::B1040, true, 10000},
                      TimeoutCase{Family::R4096, true, 60000}, TimeoutCase{Family::R224, false, 3000},
                      TimeoutCase{Family::R448, true, 60000}, TimeoutCase{Family::F512, true, 1200},
                      TimeoutCase{Family::F256, false, 1200}));

// --- SendTiming ----------------------------------------------------------------------

struct TimingCase {
  Family family;
  uint16_t ticks;
  bool clockVariant;
  Bytes command;  // empty: nothing is sent
};

class SendTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SendTimingTest, SendsTheFamilysTimingCommand) {
  const TimingCase& c = GetParam();
  AckRig rig(c.family);
  rig.state.ClockVariant = c.clockVariant;
  rig.serial.onWrite = [&](std::span<const uint8_t>) { rig.serial.Feed(Bytes{0x2B}); };
  const uint32_t start = rig.host.now;

  rig.link.SendTiming(c.ticks);

  if (c.command.empty()) {
    EXPECT_TRUE(rig.serial.Writes().empty());
    // A family without a timing command must return without waiting as well as without writing.
    EXPECT_EQ(rig.host.now, start);
  } else {
    EXPECT_EQ(rig.serial.Writes(), (std::vector<Bytes>{BuildPlainIspFrame(c.command)}));
  }
}

// For the F families the two bytes after 0x8A are 65536 - ticks, low byte first, with the ticks
// doubled when clockVariant is set: 65536 - 16000 = 0xC180 gives 80 C1, and 65536 - 32000 = 0x8300
// gives 00 83. Zero ticks wrap to 00 00. R224 and R448 send 5A 08 for different ticks and variants
// alike.
INSTANTIATE_TEST_SUITE_P(
    Families, SendTimingTest,
    ::testing::Values(TimingCase{Family::F256, 16000, false, {0x8A, 0x80, 0xC1}},
                      TimingCase{Family::F256, 16000, true, {0x8A, 0x00, 0x83}},
                      TimingCase{Family::F512, 5, false, {0x8A, 0xFB, 0xFF}},
                      TimingCase{Family::F512, 65, true, {0x8A, 0x7E, 0xFF}},
                      TimingCase{Family::F256, 0, false, {0x8A, 0x00, 0x00}},
                      TimingCase{Family::R224, 5, false, {0x5A, 0x08}},
                      TimingCase{Family::R448, 16000, true, {0x5A, 0x08}},
                      TimingCase{Family::P224, 5, false, {}}, TimingCase{Family::B64, 5, false, {}},
                      TimingCase{Family::R960, 5, false, {}}, TimingCase{Family::R4096, 5, false, {}},
                      TimingCase{Family::P16256, 65, true, {}}));

TEST(SendTimingTest, ExampleFrameOf16000ForF256) {
  AckRig rig(Family::F256);
  rig.serial.onWrite = [&](std::span<const uint8_t>) { rig.serial.Feed(Bytes{0x2B}); };
  rig.link.SendTiming(16000);
  // Spelled out byte by byte instead of built with BuildPlainIspFrame, so an error in the frame
  // builder itself shows up here.
  EXPECT_EQ(rig.serial.Written(),
            (Bytes{0x00, 0x00, 0x00, 0x03, 0x8A, 0x80, 0xC1, 0x98, 0x5E, 0x00, 0x69}));
}

}  // namespace
}  // namespace isp
