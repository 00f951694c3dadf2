// SPDX-License-Identifier: GPL-2.0-or-later
// A device that stops answering after it entered ISP mode: it hangs, its
// cable is pulled, or it floods the line with noise. An automatic run has
// nobody to press Stop; it must end in time with "not brought up to date",
// never with "updated" or "the same", and say why. A run in the window keeps
// trying until the operator stops it, wherever Stop is offered.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr uint16_t kKeyedType = 27;  // keyed entry, boot loader at 19200 bit/s
constexpr std::string_view kStoppedAnswering = "device stopped answering";
constexpr std::string_view kNeverQuiet = "device does not stop sending";

std::vector<uint8_t> KeyedPackage(Family family, std::string version, uint32_t seed) {
  return MakePackageData(family, Kind3(kKeyedType, std::move(version)), seed);
}

struct LostCase {
  std::string name;
  Family family;
  bool same;  // the device already holds the package: compare-only before deciding
  std::function<void(sim::DeviceOptions&)> fault;
  std::string_view line;  // the last line's result; empty: either reason may end it
  uint64_t withinUs;      // the whole automatic run ends before this virtual time
  std::optional<bool> written = std::nullopt;  // pages reached the device; none: noise decides
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

sim::DeviceOptions DeviceFor(const LostCase& c, const std::vector<uint8_t>& package) {
  sim::DeviceOptions options;
  options.deviceType = kKeyedType;
  options.family = c.family;
  options.program = c.same ? package : KeyedPackage(c.family, "1.10", 2);
  options.start = sim::StartMode::NormalFirmware;
  c.fault(options);
  return options;
}

class DeviceLostAfterEntry : public ::testing::TestWithParam<LostCase> {};

TEST_P(DeviceLostAfterEntry, AnAutomaticRunEndsNotUpdated) {
  const LostCase& c = GetParam();
  const auto package = KeyedPackage(c.family, "1.12", 1);
  CycleRig rig(DeviceFor(c, package), {package});
  rig.ctx.state.FullAuto = true;
  rig.RunAutomatic();

  EXPECT_EQ(rig.ResultClass(), kExitNotUpdated) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), c.withinUs) << rig.Transcript();
  const bool said = rig.HasLine("", kStoppedAnswering) || rig.HasLine("", kNeverQuiet);
  if (c.line.empty()) {
    // Noise can pass for an acknowledgement: a run may also end when the
    // verify kept failing.
    EXPECT_TRUE(said || rig.HasLine("Verifying", "ERROR")) << rig.Transcript();
  } else {
    EXPECT_TRUE(rig.HasLine("", c.line)) << rig.Transcript();
  }
  EXPECT_EQ(rig.status.lines.back().result == kStoppedAnswering ||
                rig.status.lines.back().result == kNeverQuiet,
            said)
      << "the reason is the last line\n" << rig.Transcript();
  EXPECT_TRUE(rig.controls.terminationRequested);
  if (c.written) {
    EXPECT_EQ(rig.Device().Counters().pageWrites > 0, *c.written) << rig.Transcript();
  }
}

constexpr uint64_t kSecondUs = 1'000'000;

const LostCase kLostCases[] = {
    {"SilentAtVersionRead", Family::R960, false, [](auto& d) { d.faults.silentAtCommand = 'W'; },
     kStoppedAnswering, 40 * kSecondUs, false},
    {"UnpluggedAtVersionRead", Family::R960, false, [](auto& d) { d.faults.unplugAtCommand = 'W'; },
     kStoppedAnswering, 40 * kSecondUs, false},
    {"SilentAtCompare", Family::R960, true, [](auto& d) { d.faults.silentAtCommand = 'L'; }, kStoppedAnswering,
     150 * kSecondUs, false},
    {"SilentAtVerify", Family::R960, false, [](auto& d) { d.faults.silentAtCommand = 'L'; }, kStoppedAnswering,
     180 * kSecondUs, true},
    {"UnpluggedAtVerify", Family::R960, false, [](auto& d) { d.faults.unplugAtCommand = 'L'; }, kStoppedAnswering,
     180 * kSecondUs, true},
    // The fingerprint families time every read: a device that hangs leaves the
    // timing command unacknowledged.
    {"SilentAtVersionBlockF256", Family::F256, false, [](auto& d) { d.faults.silentAtCommand = 'W'; },
     kStoppedAnswering, 40 * kSecondUs, false},
    {"NoiseAtFingerprintReadF256", Family::F256, false,
     [](auto& d) {
       d.moduleVersion = "1.05";  // below 1.06: the version comes from the fingerprint
       d.faults.floodAtCommand = 'L';
     },
     kStoppedAnswering, 40 * kSecondUs, false},
    {"FloodAtVersionRead", Family::R960, false, [](auto& d) { d.faults.floodAtCommand = 'W'; }, kStoppedAnswering,
     40 * kSecondUs, false},
    {"FloodAtVerify", Family::R960, false, [](auto& d) { d.faults.floodAtCommand = 'L'; }, kNeverQuiet,
     120 * kSecondUs, true},
    {"FloodAtTableVerify", Family::P224, false, [](auto& d) { d.faults.floodAtCommand = 'L'; }, "",
     240 * kSecondUs},
    {"FloodAtErase", Family::P224, false, [](auto& d) { d.faults.floodAtCommand = 'k'; }, "", 240 * kSecondUs},
};

INSTANTIATE_TEST_SUITE_P(Type27, DeviceLostAfterEntry, ::testing::ValuesIn(kLostCases),
                         [](const auto& info) { return info.param.name; });

// The window keeps the endless rounds where the operator can end them with
// Stop. In the write step of a device that does not write its memory itself
// the window is locked: nobody can, so the verify gives up there too.
TEST(DeviceLostInTheWindow, TheRoundsGoOnUntilStopWhereStopIsOffered) {
  struct WindowCase {
    bool same;
    uint8_t silentAt;
    bool untilStop;
    int result;  // the version read and the compare-only come before the decision to update
  };
  const WindowCase cases[] = {
      {false, 'W', true, kExitNoIsp},
      {true, 'L', true, kExitNoIsp},
      {false, 'L', false, kExitNotUpdated},
  };
  for (const WindowCase& w : cases) {
    LostCase c{"", Family::R960, w.same, [&](auto& d) { d.faults.silentAtCommand = w.silentAt; }, "", 0};
    const auto package = KeyedPackage(c.family, "1.12", 1);
    CycleRig rig(DeviceFor(c, package), {package}, {});
    rig.op.ExpectPortDialog(std::string("COM1"));
    if (!w.same && w.silentAt == 'L') rig.op.Expect("Continue ?", Answer::Yes, 1);
    constexpr uint64_t kStopAtMs = 400'000;  // well past the unattended bounds
    rig.PressStopAt(kStopAtMs);
    rig.RunInteractive();
    EXPECT_EQ(rig.clock.NowUs() >= kStopAtMs * 1000, w.untilStop) << rig.Transcript();
    EXPECT_EQ(rig.ResultClass(), w.result) << rig.Transcript();
    EXPECT_EQ(rig.HasLine("", kStoppedAnswering), !w.untilStop) << rig.Transcript();
  }
}

// A flooding line is read in bursts: the tool waits between them instead of
// asking the host again and again for each byte.
TEST(DeviceLostFlood, TheToolWaitsForTheNoiseInsteadOfPolling) {
  LostCase c{"", Family::R960, false, [](auto& d) { d.faults.floodAtCommand = 'L'; }, "", 0};
  const auto package = KeyedPackage(c.family, "1.12", 1);
  CycleRig rig(DeviceFor(c, package), {package});
  // Polls counted from the first byte of noise on.
  std::optional<uint64_t> pollsAtFlood;
  std::function<void()> probe = [&] {
    if (rig.Device().Counters().floodBytes > 0) {
      pollsAtFlood = rig.clock.Polls();
      return;
    }
    rig.clock.Schedule(rig.clock.NowUs() + 1'000, probe);
  };
  rig.clock.Schedule(0, probe);
  rig.RunAutomatic();

  ASSERT_TRUE(pollsAtFlood) << rig.Transcript();
  const uint64_t noise = rig.Device().Counters().floodBytes;
  ASSERT_GT(noise, 1000u) << rig.Transcript();
  const double pollsPerByte = static_cast<double>(rig.clock.Polls() - *pollsAtFlood) / static_cast<double>(noise);
  std::printf("polls per byte of noise: %.2f over %llu bytes\n", pollsPerByte,
              static_cast<unsigned long long>(noise));
  // One wake-up per byte costs about five host calls (events, tick count,
  // reads, the wait). A loop that asked again without waiting would trip the
  // spin guard; one that slept a fixed quantum per byte would show tens.
  EXPECT_LT(pollsPerByte, 8.0);
}

}  // namespace
}  // namespace isp::test
