// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port component: opening with rate and parity, modem lines, the
// 1024-byte output buffer, reads and the timed discard.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_link.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::LinkRig;
using test::WireRecord;
using Kind = WireRecord::Kind;

struct RateCase {
  uint16_t divisor;
  uint32_t baud;
};

class OpenRateTest : public ::testing::TestWithParam<RateCase> {};

// The division drops the remainder: divisor 7 gives 115200 / 7 = 16457.14, which is opened as
// 16457.
TEST_P(OpenRateTest, RateIs115200DividedByTheDivisor) {
  LinkRig rig;
  ASSERT_TRUE(rig.link.RSinit(GetParam().divisor, 'N'));
  EXPECT_EQ(rig.serial.Settings().baud, GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(Divisors, OpenRateTest,
                         ::testing::Values(RateCase{kBaud115200, 115200}, RateCase{kBaud57600, 57600},
                                           RateCase{kBaud38400, 38400}, RateCase{kBaud28800, 28800},
                                           RateCase{kBaud19200, 19200}, RateCase{kBaud9600, 9600},
                                           RateCase{kBaud6400, 6400}, RateCase{kBaud4800, 4800},
                                           RateCase{kBaud2400, 2400}, RateCase{kBaud1200, 1200},
                                           RateCase{7, 16457}));

struct ParityCase {
  char character;
  Parity parity;
};

class ParityCharacterTest : public ::testing::TestWithParam<ParityCase> {};

// Characters other than E and O in either case, such as M or a zero byte, open the port without
// parity; they do not make the open fail.
TEST_P(ParityCharacterTest, IgnoresCaseAndTreatsOthersAsNone) {
  LinkRig rig;
  ASSERT_TRUE(rig.link.RSinit(kBaud9600, GetParam().character));
  EXPECT_EQ(rig.serial.Settings().parity, GetParam().parity);
}

INSTANTIATE_TEST_SUITE_P(Characters, ParityCharacterTest,
                         ::testing::Values(ParityCase{'N', Parity::None}, ParityCase{'n', Parity::None},
                                           ParityCase{'E', Parity::Even}, ParityCase{'e', Parity::Even},
                                           ParityCase{'O', Parity::Odd}, ParityCase{'o', Parity::Odd},
                                           ParityCase{'M', Parity::None}, ParityCase{'\0', Parity::None}));

// Both ways of opening first pull the lines low; only RSinit then raises them, DTR before RTS.
// That makes five records for RSinit: the open, two low, two high.
TEST(SerialPortTest, RsinitRaisesTheModemLinesAndOpenPortLeavesThemLow) {
  LinkRig rig;
  ASSERT_TRUE(rig.link.RSinit(kBaud19200, 'N'));
  const auto& log = rig.serial.log;
  // Has to be an ASSERT, since the lines below index the log up to entry 4.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, Kind::Open);
  EXPECT_EQ(log[0].port, "COM1");
  EXPECT_TRUE(log[1].kind == Kind::Dtr && !log[1].on);
  EXPECT_TRUE(log[2].kind == Kind::Rts && !log[2].on);
  EXPECT_TRUE(log[3].kind == Kind::Dtr && log[3].on);
  EXPECT_TRUE(log[4].kind == Kind::Rts && log[4].on);

  // Drops the records of the first open, so the front entry checked at the end belongs to
  // OpenPort.
  rig.serial.log.clear();
  ASSERT_TRUE(rig.link.OpenPort("COM1", kBaud9600, 'N'));
  const auto dtr = rig.serial.Records(Kind::Dtr);
  ASSERT_EQ(dtr.size(), 1u);
  EXPECT_FALSE(dtr[0].on);
  EXPECT_EQ(rig.serial.log.front().kind, Kind::Close) << "the open port is closed first";
}

TEST(SerialPortTest, RsinitWithoutASelectedPortTouchesNoPort) {
  LinkRig rig;
  rig.link.SelectPort("");
  EXPECT_FALSE(rig.link.RSinit(kBaud19200, 'N'));
  // An empty log means that the call fails before it reaches the device, without even an attempted
  // open.
  EXPECT_TRUE(rig.serial.log.empty());
  EXPECT_FALSE(rig.link.IsPortOpen());
}

TEST(SerialPortTest, FailedOpenLeavesThePortClosed) {
  LinkRig rig;
  rig.serial.refusedPorts.insert("COM1");
  EXPECT_FALSE(rig.link.RSinit(kBaud19200, 'N'));
  EXPECT_FALSE(rig.link.IsPortOpen());
  // After a refused open the modem lines must not be driven, as there is no port behind them.
  EXPECT_TRUE(rig.serial.Records(Kind::Dtr).empty());
}

TEST(SerialPortTest, DivisorZeroIsRefused) {
  LinkRig rig;
  // The rate is 115200 divided by the divisor, so zero has no rate and must be turned down before
  // the port is opened.
  EXPECT_FALSE(rig.link.RSinit(0, 'N'));
  EXPECT_TRUE(rig.serial.Records(Kind::Open).empty());
}

// The rig is deliberately never opened. Writes, line changes and closing must leave no record, and
// a read must report that it has no byte.
TEST(SerialPortTest, ClosedPortIgnoresEveryOperation) {
  LinkRig rig;
  rig.link.RSwrite(Bytes{1, 2, 3});
  rig.link.RSsetDTR();
  rig.link.RSclrRTS();
  uint8_t b = 0;
  EXPECT_FALSE(rig.link.RSread(b));
  rig.link.RSdone();
  EXPECT_TRUE(rig.serial.log.empty());
  // The three bytes written above must not be kept either, or they would go out after a later
  // open.
  EXPECT_EQ(rig.link.OutputCount(), 0u);
}

TEST(SerialPortTest, RsaddWritesOnlyWhenTheBufferIsFull) {
  LinkRig rig;
  rig.OpenQuietly();
  // 300 bytes fit in the 1024-byte buffer, so nothing reaches the port until the flush sends them
  // as one block.
  rig.link.RSadd(Bytes(300, 0xAA));
  EXPECT_TRUE(rig.serial.Writes().empty());
  EXPECT_EQ(rig.link.OutputCount(), 300u);
  rig.link.RSflush();
  ASSERT_EQ(rig.serial.Writes().size(), 1u);
  EXPECT_EQ(rig.serial.Writes()[0].size(), 300u);
  EXPECT_EQ(rig.link.OutputCount(), 0u);
}

TEST(SerialPortTest, RsaddOf1500BytesWritesOne1024ByteBlock) {
  LinkRig rig;
  rig.OpenQuietly();
  Bytes data(1500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  rig.link.RSadd(data);
  ASSERT_EQ(rig.serial.Writes().size(), 1u);
  EXPECT_EQ(rig.serial.Writes()[0], Bytes(data.begin(), data.begin() + 1024));
  // 1500 - 1024 = 476 bytes stay behind for the flush.
  EXPECT_EQ(rig.link.OutputCount(), 476u);
  rig.link.RSflush();
  // Both blocks joined must equal the input, which catches bytes lost, repeated or swapped at the
  // 1024-byte boundary.
  EXPECT_EQ(rig.serial.Written(), data);
}

TEST(SerialPortTest, RsinitEmptiesTheOutputBuffer) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.link.RSadd(Bytes(10, 1));
  // Reopening discards the ten pending bytes: they are sent neither while the old port closes nor
  // by the flush that follows.
  ASSERT_TRUE(rig.link.RSinit(kBaud9600, 'N'));
  rig.link.RSflush();
  EXPECT_TRUE(rig.serial.Writes().empty());
}

TEST(SerialPortTest, RsreadHandsOutBytesOneAtATimeInOrder) {
  LinkRig rig;
  rig.OpenQuietly();
  Bytes data(600);
  // Multiplying by 7 changes every byte from its neighbour and repeats only after 256 bytes, so a
  // dropped or swapped byte shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  rig.serial.Feed(data);
  Bytes got;
  uint8_t b = 0;
  while (rig.link.RSread(b)) got.push_back(b);
  EXPECT_EQ(got, data);
  // The count includes the final read that finds nothing; fetching 600 bytes singly would take
  // over 600 calls.
  EXPECT_LT(rig.serial.readCalls, 10u) << "reads are taken from the device in blocks";
}

TEST(SerialPortTest, ClosingForgetsWhatWasReadButNotTaken) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.serial.Feed(Bytes{1, 2, 3});
  uint8_t b = 0;
  // Takes the 1 and leaves 2 and 3 unread, so the reopened port would return 2 if leftovers
  // survived the close.
  ASSERT_TRUE(rig.link.RSread(b));
  rig.link.RSdone();
  ASSERT_TRUE(rig.link.RSinit(kBaud19200, 'N'));
  EXPECT_FALSE(rig.link.RSread(b));
}

// With zero the port is still read once, but the call does not wait: the clock stands still and
// the returned time is 0.
TEST(RsclearTest, ZeroMakesASingleReadAttempt) {
  LinkRig rig;
  rig.OpenQuietly();
  const uint32_t start = rig.host.now;
  EXPECT_EQ(rig.link.RSclear(0), 0);
  EXPECT_EQ(rig.serial.readCalls, 1u);
  EXPECT_EQ(rig.host.now, start);
}

// The bytes due at 10 and 40 fall inside the 60 ms and are dropped, while the one due at 100 must
// survive.
TEST(RsclearTest, DiscardsWhatArrivesForTheGivenTime) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.serial.Feed(Bytes{1, 2}, 10);
  rig.serial.Feed(Bytes{3}, 40);
  rig.serial.Feed(Bytes{4}, 100);
  const uint32_t start = rig.host.now;

  const uint16_t elapsed = rig.link.RSclear(60);

  EXPECT_GE(elapsed, 60);
  // The result is the time really spent, which may run past the 60 ms asked for.
  EXPECT_EQ(rig.host.now - start, elapsed);
  EXPECT_LT(elapsed, 100);
  EXPECT_GT(rig.host.waitCalls, 0u) << "waits block instead of spinning";
  // Moves the clock beyond the last byte's due time, so that it can be read.
  rig.host.Advance(100);
  uint8_t b = 0;
  ASSERT_TRUE(rig.link.RSread(b));
  EXPECT_EQ(b, 4) << "only the byte after the discard is left";
}

TEST(RsclearTest, HandlesEventsWhileItWaits) {
  LinkRig rig;
  rig.OpenQuietly();
  bool ran = false;
  // Due halfway through the 60 ms, so it runs only if the wait lets the host handle events on the
  // way.
  rig.host.After(30, [&] { ran = true; });
  rig.link.RSclear(60);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace isp
