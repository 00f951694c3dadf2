// SPDX-License-Identifier: GPL-2.0-or-later
// Entry and defaults-restore handshakes: the wake-up burst, the entry key with
// its speed schedule in both modes and in restart mode, and the restore lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/fake_link.h"
#include "support/recording_link_observer.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;
using test::Concat;
using test::LinkRig;
using test::WireRecord;
using Kind = WireRecord::Kind;

const Bytes kEntryKey = BytesOf("KEY-0123456789AB");

bool StartsWithKey(const Bytes& bytes) {
  return bytes.size() >= kEntryKey.size() && std::equal(kEntryKey.begin(), kEntryKey.end(), bytes.begin());
}

struct EntryRig : LinkRig {
  EntryRig() {
    state.DeviceType = 12;
    SyncTick();
  }

  std::vector<uint32_t> OpenedRates() const {
    std::vector<uint32_t> rates;
    for (const WireRecord& r : serial.Records(Kind::Open)) rates.push_back(r.settings.baud);
    return rates;
  }

  // The writes that carry the key, with the rate they went out at.
  std::vector<WireRecord> KeyWrites() const {
    std::vector<WireRecord> writes;
    for (const WireRecord& r : serial.Records(Kind::Write)) {
      if (StartsWithKey(r.bytes)) writes.push_back(r);
    }
    return writes;
  }
};

TEST(WakeUpTest, SevenBytesThePauseThenTheEighth) {
  EntryRig rig;
  rig.OpenQuietly();
  rig.link.WakeUp();
  const auto writes = rig.serial.Records(Kind::Write);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].bytes, Bytes(7, 0xFF));
  EXPECT_EQ(writes[1].bytes, Bytes{0xFF});
  EXPECT_GE(writes[1].time - writes[0].time, 200u);
}

TEST(EnterIspTest, WordModeWalksTheSpeedScheduleLowByteFirst) {
  EntryRig rig;
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));

  EXPECT_EQ(rig.OpenedRates(), (std::vector<uint32_t>{19200, 9600, 4800, 19200, 9600, 4800}));
  const auto writes = rig.KeyWrites();
  ASSERT_EQ(writes.size(), 6u);
  const std::vector<Bytes> tails{{0x53, 0x66}, {0x49, 0x12}, {0x53, 0x66},
                                 {0x53, 0x66}, {0x49, 0x12}, {0x53, 0x66}};
  for (std::size_t a = 0; a < writes.size(); ++a) {
    ASSERT_EQ(writes[a].bytes.size(), 18u) << "attempt " << a;
    EXPECT_EQ(Bytes(writes[a].bytes.begin() + 16, writes[a].bytes.end()), tails[a]) << "attempt " << a;
    EXPECT_EQ(writes[a].settings.baud, rig.OpenedRates()[a]);
  }
  EXPECT_EQ(rig.state.EntryWord, 0x6653);
  EXPECT_FALSE(rig.state.StopRequest);
}

TEST(EnterIspTest, EachSilentSpeedIsToldWithItsRate) {
  EntryRig rig;
  test::RecordingLinkObserver watcher;
  rig.link.SetObserver(&watcher);
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  std::vector<std::string> expected;
  for (const char* rate : {"19200", "9600", "4800", "19200", "9600", "4800"}) {
    expected.push_back(std::string("time-out \"?\" after the entry at ") + rate + " bit/s");
  }
  EXPECT_EQ(watcher.events, expected);
}

TEST(EnterIspTest, EveryKeyFollowsAWakeUp) {
  EntryRig rig;
  rig.link.EnterIsp(kEntryKey, EntryMode::Word);
  const auto writes = rig.serial.Writes();
  ASSERT_EQ(writes.size(), 18u);
  for (std::size_t i = 0; i < writes.size(); i += 3) {
    EXPECT_EQ(writes[i], Bytes(7, 0xFF));
    EXPECT_EQ(writes[i + 1], Bytes{0xFF});
  }
}

TEST(EnterIspTest, PromptAtTheSecondSpeedEndsTheHunt) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (w.size() == 18 && rig.serial.Settings().baud == 9600) rig.serial.Feed(Bytes{0x3F}, 50);
  };
  EXPECT_TRUE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  EXPECT_EQ(rig.OpenedRates(), (std::vector<uint32_t>{19200, 9600}));
  EXPECT_EQ(rig.state.EntryWord, 0x1249);
  EXPECT_TRUE(rig.link.IsPortOpen());
  EXPECT_EQ(rig.serial.Settings().baud, 9600u);
}

TEST(EnterIspTest, OtherBytesBeforeThePromptAreIgnored) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (w.size() == 18) rig.serial.Feed(BytesOf("x?"), 100);
  };
  EXPECT_TRUE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  EXPECT_EQ(rig.KeyWrites().size(), 1u);
}

TEST(EnterIspTest, OtherBytesAloneDoNotEndTheAttempt) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (w.size() == 18) rig.serial.Feed(BytesOf("x"), 100);
  };
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  EXPECT_EQ(rig.KeyWrites().size(), 6u);
}

TEST(EnterIspTest, SpeedByteModeSendsTheByteAfterItsPause) {
  EntryRig rig;
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::SpeedByte));

  const std::vector<uint8_t> speedBytes{0, 3, 3, 0, 12, 12};
  const auto writes = rig.serial.Records(Kind::Write);
  std::vector<std::size_t> keyAt;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (StartsWithKey(writes[i].bytes)) keyAt.push_back(i);
  }
  ASSERT_EQ(keyAt.size(), 6u);
  for (std::size_t a = 0; a < keyAt.size(); ++a) {
    const uint8_t s = speedBytes[a];
    const WireRecord& key = writes[keyAt[a]];
    if (s == 0) {
      EXPECT_EQ(key.bytes, Concat({kEntryKey, {0}})) << "attempt " << a << ": no pause, one write";
      continue;
    }
    EXPECT_EQ(key.bytes, kEntryKey) << "attempt " << a;
    // The write after the key is the speed byte, 20 x s ms later at the same rate.
    ASSERT_LT(keyAt[a] + 1, writes.size());
    const WireRecord& next = writes[keyAt[a] + 1];
    EXPECT_EQ(next.bytes, Bytes{s}) << "attempt " << a;
    EXPECT_GE(next.time - key.time, 20u * s) << "attempt " << a;
    EXPECT_EQ(next.settings.baud, key.settings.baud) << "attempt " << a;
  }
  // Slow requests are answered at 19200: the port is opened again to listen.
  EXPECT_EQ(rig.OpenedRates(),
            (std::vector<uint32_t>{19200, 9600, 19200, 4800, 19200, 19200, 9600, 19200, 4800, 19200}));
}

TEST(EnterIspTest, SpeedByte12IsAnsweredAt19200WithinItsLongerTime) {
  // Attempt 4: 0x0C at 9600 after 240 ms, then about 2300 ms of listening at 19200.
  for (const uint32_t answerAfterReopen : {2050u, 2250u}) {
    EntryRig rig;
    bool asked = false;
    rig.serial.onWrite = [&](std::span<const uint8_t> w) {
      if (w.size() == 1 && w[0] == 0x0C && !asked) {
        asked = true;
        rig.serial.Feed(Bytes{0x3F}, 60 + answerAfterReopen);
      }
    };
    const bool inTime = answerAfterReopen == 2050u;
    EXPECT_EQ(rig.link.EnterIsp(kEntryKey, EntryMode::SpeedByte), inTime) << answerAfterReopen;

    const auto keys = rig.KeyWrites();
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(keys[4].settings.baud, 9600u);
    const auto writes = rig.serial.Records(Kind::Write);
    const auto speedByte = std::find_if(writes.begin(), writes.end(), [](const WireRecord& r) {
      return r.bytes == Bytes{0x0C};
    });
    ASSERT_NE(speedByte, writes.end());
    EXPECT_GE(speedByte->time - keys[4].time, 240u);
    EXPECT_EQ(speedByte->settings.baud, 9600u);
    if (inTime) {
      EXPECT_EQ(rig.serial.Settings().baud, 19200u);
      EXPECT_EQ(keys.size(), 5u);
    } else {
      EXPECT_EQ(keys.size(), 6u);
    }
  }
}

TEST(EnterIspTest, RestartModeSendsNothingAndWaitsWithoutLimit) {
  EntryRig rig;
  rig.state.RestartMode = true;
  rig.serial.Feed(BytesOf("boot"), 500);
  rig.serial.Feed(Bytes{0x3F}, 100000);

  EXPECT_TRUE(rig.link.EnterIsp(kEntryKey, EntryMode::SpeedByte));

  EXPECT_TRUE(rig.serial.Writes().empty());
  EXPECT_EQ(rig.OpenedRates(), (std::vector<uint32_t>{19200}));
  EXPECT_GE(rig.host.now, 100000u);
  EXPECT_EQ(rig.state.Countdown, 0u);
}

TEST(EnterIspTest, RestartModeEndsOnlyOnStop) {
  EntryRig rig;
  rig.state.RestartMode = true;
  rig.host.At(50000, [&] { rig.state.StopRequest = true; });
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  EXPECT_GE(rig.host.now, 50000u);
  EXPECT_EQ(rig.OpenedRates().size(), 1u);
}

TEST(EnterIspTest, StopEndsTheHunt) {
  EntryRig rig;
  rig.host.At(2000, [&] { rig.state.StopRequest = true; });
  EXPECT_FALSE(rig.link.EnterIsp(kEntryKey, EntryMode::Word));
  EXPECT_LT(rig.KeyWrites().size(), 6u);
  EXPECT_LT(rig.host.now, 2100u);
}

// --- Restore exchange ------------------------------------------------------------------

const std::string kRequest = "$029D\r\n";
const std::string kCommand = "$8DBD128E\r\n";

bool Is(std::span<const uint8_t> w, const std::string& text) {
  return std::string(w.begin(), w.end()) == text;
}

TEST(RestoreDefaultsTest, ExchangesTheLinesAtTheSpeedThatAnswers) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // The first request, at 19200, gets no answer, so a second opening at 9600 is needed; two
    // requests and one command make the three writes.
    if (Is(w, kRequest) && rig.serial.Settings().baud == 9600) {
      rig.serial.Feed("xx$1$8295\r\n", 30);  // noise and a stray "$" before the answer
    }
    if (Is(w, kCommand)) rig.serial.Feed("$8F0A\r\n", 500);
  };

  EXPECT_TRUE(rig.link.RestoreDefaultsExchange());

  EXPECT_EQ(rig.OpenedRates(), (std::vector<uint32_t>{19200, 9600}));
  const auto writes = rig.serial.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_TRUE(Is(writes[0], kRequest));
  EXPECT_TRUE(Is(writes[1], kRequest));
  EXPECT_TRUE(Is(writes[2], kCommand));
  EXPECT_FALSE(rig.link.IsPortOpen());
  // The close must be the last event in the log: nothing reopens the port after success.
  EXPECT_EQ(rig.serial.log.back().kind, Kind::Close);
}

TEST(RestoreDefaultsTest, AnyConfirmationLineIsAccepted) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (Is(w, kRequest)) rig.serial.Feed("$8295\r\n", 10);
    // The start "$8F" is enough here, whereas the "$8E00" of the unconfirmed case isn't accepted.
    if (Is(w, kCommand)) rig.serial.Feed("$8F whatever it says 12\r\n", 10);
  };
  EXPECT_TRUE(rig.link.RestoreDefaultsExchange());
}

TEST(RestoreDefaultsTest, AnswerMustMatchExactly) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    // One digit differs from "$8295", so each of the 42 attempts counts as unanswered.
    if (Is(w, kRequest)) rig.serial.Feed("$8296\r\n", 10);
  };
  EXPECT_FALSE(rig.link.RestoreDefaultsExchange());
  EXPECT_EQ(rig.OpenedRates().size(), 42u);
}

TEST(RestoreDefaultsTest, SilentDeviceGetsFortyTwoRequestsOverThreeSpeeds) {
  EntryRig rig;
  EXPECT_FALSE(rig.link.RestoreDefaultsExchange());
  const auto rates = rig.OpenedRates();
  ASSERT_EQ(rates.size(), 42u);
  for (std::size_t t = 0; t < rates.size(); ++t) {
    // The speed changes with each attempt, so 42 attempts are 14 rounds of three.
    EXPECT_EQ(rates[t], (std::vector<uint32_t>{19200, 9600, 4800})[t % 3]) << "attempt " << t;
  }
  // Progress counts attempts from 0, so the 42nd reports 41 of 41.
  EXPECT_EQ(rig.status.lines.back().progressDone, 41u);
  EXPECT_EQ(rig.status.lines.back().progressTotal, 41u);
  EXPECT_FALSE(rig.link.IsPortOpen());
}

TEST(RestoreDefaultsTest, UnconfirmedCommandIsSentThreeTimes) {
  EntryRig rig;
  rig.serial.onWrite = [&](std::span<const uint8_t> w) {
    if (Is(w, kRequest)) rig.serial.Feed("$8295\r\n", 10);
    // The answer to the request is right, so the exchange gets as far as the command; the wrong
    // confirmation then brings two repeats.
    if (Is(w, kCommand)) rig.serial.Feed("$8E00\r\n", 10);
  };
  EXPECT_FALSE(rig.link.RestoreDefaultsExchange());
  std::size_t commands = 0;
  for (const Bytes& w : rig.serial.Writes()) commands += Is(w, kCommand) ? 1 : 0;
  EXPECT_EQ(commands, 3u);
  EXPECT_FALSE(rig.link.IsPortOpen());
}

TEST(RestoreDefaultsTest, StopEndsTheExchange) {
  EntryRig rig;
  rig.host.At(5000, [&] { rig.state.StopRequest = true; });
  EXPECT_FALSE(rig.link.RestoreDefaultsExchange());
  // A full run would open the port 42 times. The port must be closed on this way out as well.
  EXPECT_LT(rig.OpenedRates().size(), 6u);
  EXPECT_FALSE(rig.link.IsPortOpen());
}

}  // namespace
}  // namespace isp
