// SPDX-License-Identifier: GPL-2.0-or-later
// A line that floods faster than the tool takes its bytes: every wait that
// takes bytes in a loop of its own still ends at its own limit, at a stop or
// at the deadline. Virtual time moves with each read by the bytes' time at
// the rate a pseudo-terminal delivers them, as the clock would while the
// program works through them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/keep_alive.h"
#include "procedures/expander_discovery.h"
#include "procedures/family_entry.h"
#include "procedures/prompt_wait.h"
#include "support/fake_link.h"

namespace isp::test {
namespace {

// What a pseudo-terminal delivers at most, in bytes per millisecond.
constexpr uint64_t kFloodBytesPerMs = 2300;
// Past this, a wait has outrun its limit: the flood stops, so a wait that
// never looks at its clock while bytes come ends anyway, late, and fails.
constexpr uint32_t kOutrunMs = 3000;
// A wait ends within a few pump steps of its limit.
constexpr uint32_t kEndSlackMs = 300;

class FloodSerial : public FakeSerial {
 public:
  FloodSerial(ManualClockHost& host, std::string pattern)
      : FakeSerial(host), host_(host), pattern_(std::move(pattern)) {
    host_.nextInput = [this]() -> std::optional<uint32_t> {
      if (Flooding()) return host_.now;
      return std::nullopt;
    };
  }
  uint32_t stopAtMs = 0;

  std::size_t Read(std::span<uint8_t> out) override {
    if (!IsOpenNow() || !Flooding()) return 0;
    for (uint8_t& b : out) b = static_cast<uint8_t>(pattern_[sent_++ % pattern_.size()]);
    owedBytes_ += out.size();
    host_.Advance(static_cast<uint32_t>(owedBytes_ / kFloodBytesPerMs));
    owedBytes_ %= kFloodBytesPerMs;
    return out.size();
  }

 private:
  bool Flooding() const { return host_.now < stopAtMs; }

  ManualClockHost& host_;
  std::string pattern_;
  uint64_t sent_ = 0;
  uint64_t owedBytes_ = 0;
};

struct FloodRig {
  explicit FloodRig(std::string pattern) : serial(host, std::move(pattern)) { link.SelectPort("COM1"); }
  CycleState state;
  ManualClockHost host;
  FloodSerial serial;
  ScriptedOperator op;
  RecordingStatus status;
  SharedValues values = LinkTestValues();
  PackageSet packages;
  Link link{state, host, serial, op, status, values, packages};
};

struct FloodCase {
  const char* name;
  const char* pattern;   // repeated without end
  uint32_t deadlineS;    // 0: none
  uint32_t limitMs;      // when the wait should end at the latest
  // Runs the wait; returns when it should have ended (0: at limitMs).
  std::function<uint32_t(FloodRig&)> wait;
};

constexpr uint32_t kProbeListenMs = 80;
constexpr AnnounceArgs kAnnouncement{kBaud19200, kBaud19200, false, false, 1000, false};

const FloodCase kCases[] = {
    {"PromptWait", "ABC", 0, 1000, [](FloodRig& r) { EXPECT_FALSE(AwaitPrompt(r.link, 1000)); return 0u; }},
    {"PromptWaitWithoutLimit", "ABC", 1, 1000, [](FloodRig& r) { EXPECT_FALSE(AwaitPrompt(r.link, 0)); return 0u; }},
    {"ReturningPromptWait", "ABC", 0, 800,
     [](FloodRig& r) { EXPECT_FALSE(AwaitPrompt(r.link, 1000, PromptLimit::Returns)); return 0u; }},
    {"PumpFor", "?", 0, 500, [](FloodRig& r) { PumpFor(r.link, r.host, 500); return 0u; }},
    {"KeepAlive", "Y", 0, kKeepAliveListenMs,
     [](FloodRig& r) {
       r.link.RSinit(kBaud19200, 'N');
       r.state.KeepAliveTicks = 1;
       KeepAliveTick(r.link, r.host);
       return 0u;
     }},
    {"Announcement", "???????X", 0, 1000,
     [](FloodRig& r) { Announce(r.link, r.host, r.values, kAnnouncement); return 0u; }},
    {"AnnouncementAtTheDeadline", "\x11\x3F\x3F\x3F\x3F\x3F\x3F\xFE", 1, 1000,
     [](FloodRig& r) {
       AnnounceArgs untimed = kAnnouncement;
       untimed.timeoutMs = 0;
       Announce(r.link, r.host, r.values, untimed);
       return 0u;
     }},
    // Each probe listens until its countdown falls below the time-out threshold.
    {"BusProbes", "\xFF\xFF\x01\x03\xFF", 0, 2000,
     [](FloodRig& r) {
       std::vector<ExpanderRecord> table(kExpanderAddressCount);
       return SearchBus(r.link, "Searching", table, kProbeIspMode) * kProbeListenMs;
     }},
};

class ReceiveFlood : public ::testing::TestWithParam<FloodCase> {};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

TEST_P(ReceiveFlood, EndsAtItsLimitOrTheDeadline) {
  const FloodCase& c = GetParam();
  FloodRig rig(c.pattern);
  rig.serial.stopAtMs = c.limitMs + kOutrunMs;
  rig.link.RSinit(kBaud19200, 'N');
  if (c.deadlineS != 0) rig.link.ArmDeadline(c.deadlineS);
  rig.state.LastTick = rig.host.now;
  const uint32_t ends = c.wait(rig);
  const uint32_t limitMs = ends != 0 ? ends : c.limitMs;
  EXPECT_LT(rig.host.now, limitMs + kEndSlackMs)
      << "the wait outran its limit while the line flooded: it ended at " << rig.host.now << " ms";
  EXPECT_GE(rig.host.now + kEndSlackMs, limitMs) << "the wait ended long before its limit";
}

INSTANTIATE_TEST_SUITE_P(Waits, ReceiveFlood, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace isp::test
