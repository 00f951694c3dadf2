// SPDX-License-Identifier: GPL-2.0-or-later
// The deadline of an unattended run: routes that wait without a limit, and a
// panel package against far ends that never answer as a device would, end
// when it passes, with "did not enter ISP mode" and a line that says what the
// run was waiting for; a device that falls silent once reached ends as "not
// brought up to date". None of them polls without waiting.

#include <gtest/gtest.h>

#include <random>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr Family kDeadlineFamily = Family::P224;
constexpr uint32_t kDeadlineSeconds = 20;
constexpr uint64_t kDeadlineUs = uint64_t{kDeadlineSeconds} * 1'000'000;
// A pump step blocks for at most 10 ms; the run ends within a few of them.
constexpr uint64_t kEndSlackUs = 200'000;
constexpr SerialSettings kPanelLine{115200, Parity::None};

std::string DeadlineLine(std::string_view waitingFor, uint32_t seconds = kDeadlineSeconds) {
  return "Deadline of " + std::to_string(seconds) + " s passed while waiting for " +
         std::string(waitingFor);
}

// What sits at the far end of the line instead of a device.
enum class FarEndKind { Silent, Echo, Flood, Random };

class HostileFarEnd : public sim::LineDevice {
 public:
  // A flood repeats `floodText`: by default lines that begin like the panel's
  // challenge but never end in CR.
  HostileFarEnd(FarEndKind kind, SerialSettings settings, std::string floodText = "ISP12345678Z")
      : kind_(kind), settings_(settings), floodText_(std::move(floodText)) {}

  void Attach(sim::DeviceLine& line) override {
    line_ = &line;
    line.Listen(settings_);
    if (kind_ == FarEndKind::Flood || kind_ == FarEndKind::Random) Talk();
  }
  void OnByte(uint8_t byte) override {
    if (kind_ == FarEndKind::Echo) line_->Send(std::span(&byte, 1));
  }

 private:
  static constexpr uint64_t kByteUs = 87;  // ten bits at 115200 bit/s

  void Talk() {
    std::vector<uint8_t> bytes;
    uint64_t nextUs = 0;
    if (kind_ == FarEndKind::Flood) {
      bytes.assign(floodText_.begin(), floodText_.end());
      nextUs = bytes.size() * kByteUs;
    } else {
      bytes.resize(1 + dice_() % 16);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(dice_());
      nextUs = bytes.size() * kByteUs + dice_() % 20'000;
    }
    line_->Send(bytes);
    line_->CallAt(line_->NowUs() + nextUs, [this] { Talk(); });
  }

  FarEndKind kind_;
  SerialSettings settings_;
  std::string floodText_;
  sim::DeviceLine* line_ = nullptr;
  std::mt19937 dice_{5};
};

struct FarEndCase {
  const char* name;
  FarEndKind kind;
};

class PanelAgainstFarEnd : public ::testing::TestWithParam<FarEndCase> {};

// The panel route waits for its challenge line without a limit; the deadline
// ends it, and nothing is written.
TEST_P(PanelAgainstFarEnd, EndsAtTheDeadline) {
  CycleRig rig(std::make_unique<HostileFarEnd>(GetParam().kind, kPanelLine), PackageListOf(kDeadlineFamily, 53));
  rig.link.ArmDeadline(kDeadlineSeconds);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine(DeadlineLine("the challenge line"))) << rig.Transcript();
  EXPECT_GE(rig.clock.NowUs(), kDeadlineUs);
  EXPECT_LT(rig.clock.NowUs(), kDeadlineUs + kEndSlackUs);
  EXPECT_TRUE(rig.controls.terminationRequested);
}

// Waiting for the technician (the challenge line, the announcement, the
// prompt without a limit), the program sleeps in steps of the 100 ms cap: a
// silent line wakes it about ten times a second, not a hundred.
TEST(Deadline, ASilentLineWakesTheUnlimitedWaitTenTimesASecond) {
  for (const uint16_t type : {53, 51, 24, 114, 99, 135, 137}) {
    CycleRig rig(std::make_unique<HostileFarEnd>(FarEndKind::Silent, kPanelLine), PackageListOf(kDeadlineFamily, type));
    rig.link.ArmDeadline(kDeadlineSeconds);
    rig.RunAutomatic();
    EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
    constexpr uint64_t kWakeUpsPerSecond = 10;
    // The entry's own steps before the wait (opening, drains, the key) add a few.
    constexpr uint64_t kEntrySteps = 60;
    EXPECT_LE(rig.host.Waits(), kDeadlineSeconds * kWakeUpsPerSecond + kEntrySteps) << "type " << type;
  }
}

INSTANTIATE_TEST_SUITE_P(FarEnds, PanelAgainstFarEnd,
                         ::testing::Values(FarEndCase{"Silent", FarEndKind::Silent},
                                           FarEndCase{"Echo", FarEndKind::Echo},
                                           FarEndCase{"Flood", FarEndKind::Flood},
                                           FarEndCase{"Random", FarEndKind::Random}),
                         [](const ::testing::TestParamInfo<FarEndCase>& info) {
                           return std::string(info.param.name);
                         });

// FULLAUTO meets the panel in its boot loader and waits 6 s for the
// announcement. Whatever the line does meanwhile, the wait blocks between
// bytes (the simulator's spin guard would end the test otherwise) and ends on
// its own limit.
struct AnnouncementCase {
  const char* name;
  FarEndKind kind;
  const char* floodText;
};

class AnnouncementAgainstFarEnd : public ::testing::TestWithParam<AnnouncementCase> {};

TEST_P(AnnouncementAgainstFarEnd, WaitsOutItsLimitWithoutSpinning) {
  constexpr uint64_t kAnnouncementLimitUs = 6'000'000;
  const AnnouncementCase& c = GetParam();
  CycleRig rig(std::make_unique<HostileFarEnd>(c.kind, kPanelLine, c.floodText), PackageListOf(kDeadlineFamily, 53));
  rig.ctx.state.FullAuto = true;
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Power off and next power on the device")) << rig.Transcript();
  // The wait counts as timed out 200 ms before its limit; opening and draining come first.
  constexpr uint64_t kAroundUs = 1'000'000;
  EXPECT_GE(rig.clock.NowUs(), kAnnouncementLimitUs - kAroundUs);
  EXPECT_LT(rig.clock.NowUs(), kAnnouncementLimitUs + kAroundUs);
}

INSTANTIATE_TEST_SUITE_P(FarEnds, AnnouncementAgainstFarEnd,
                         ::testing::Values(AnnouncementCase{"Dead", FarEndKind::Silent, ""},
                                           AnnouncementCase{"Echo", FarEndKind::Echo, ""},
                                           AnnouncementCase{"FloodOfAlmostAnnouncements", FarEndKind::Flood,
                                                            "???????X"},
                                           AnnouncementCase{"Random", FarEndKind::Random, ""}),
                         [](const ::testing::TestParamInfo<AnnouncementCase>& info) {
                           return std::string(info.param.name);
                         });

// A port whose far end hung up can never bring the device back: the wait that
// would have lasted until the deadline ends at once, and says why.
TEST(HungUpPort, EndsTheUnlimitedWaitAtOnce) {
  constexpr uint64_t kHangUpUs = 5'000'000;
  CycleRig rig(std::make_unique<HostileFarEnd>(FarEndKind::Silent, kPanelLine), PackageListOf(kDeadlineFamily, 53));
  rig.port->Wire().UnplugAt(kHangUpUs);
  rig.link.ArmDeadline(kDeadlineSeconds);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("The port hung up while waiting for the challenge line")) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), kHangUpUs + kEndSlackUs);
  EXPECT_FALSE(rig.HasLine(DeadlineLine("the challenge line"))) << rig.Transcript();
}

// Routes that wait for the technician without a limit, each with a silent line.
struct UnlimitedCase {
  uint16_t type;
  bool fullAuto;
  const char* waitingFor;
};

class UnlimitedRoute : public ::testing::TestWithParam<UnlimitedCase> {};

TEST_P(UnlimitedRoute, EndsAtTheDeadline) {
  const UnlimitedCase& c = GetParam();
  CycleRig rig(std::make_unique<HostileFarEnd>(FarEndKind::Silent, kPanelLine), PackageListOf(kDeadlineFamily, c.type));
  rig.ctx.state.FullAuto = c.fullAuto;
  rig.link.ArmDeadline(kDeadlineSeconds);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine(DeadlineLine(c.waitingFor))) << rig.Transcript();
  EXPECT_GE(rig.clock.NowUs(), kDeadlineUs);
  EXPECT_LT(rig.clock.NowUs(), kDeadlineUs + kEndSlackUs);
  EXPECT_TRUE(rig.controls.terminationRequested);
}

INSTANTIATE_TEST_SUITE_P(Routes, UnlimitedRoute,
                         ::testing::Values(UnlimitedCase{24, false, "the device to enter ISP mode"},
                                           UnlimitedCase{51, false, "the announcement"},
                                           UnlimitedCase{99, true, "the device to enter ISP mode"},
                                           UnlimitedCase{114, false, "the announcement"},
                                           UnlimitedCase{135, true, "the device to enter ISP mode"},
                                           UnlimitedCase{137, true, "the announcement"}),
                         [](const ::testing::TestParamInfo<UnlimitedCase>& info) {
                           return "Type" + std::to_string(info.param.type) +
                                  (info.param.fullAuto ? "FullAuto" : "");
                         });

// Without a deadline the same route still waits: Stop ends it, long after.
TEST(Deadline, WithoutOneTheRouteWaitsAsBefore) {
  CycleRig rig(std::make_unique<HostileFarEnd>(FarEndKind::Silent, kPanelLine), PackageListOf(kDeadlineFamily, 53));
  constexpr uint64_t kStopAtMs = 300'000;
  rig.PressStopAt(kStopAtMs);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp);
  EXPECT_EQ(rig.stopPressedAtUs, kStopAtMs * 1000);
  for (const auto& line : rig.status.lines) EXPECT_EQ(line.text.find("Deadline"), std::string::npos);
}

// The device's line goes dead after `aliveBytes` of its replies: what it sends
// later never reaches the tool (wire timing stays the device's own).
class DeadAfter : public sim::LineDevice, private sim::DeviceLine {
 public:
  DeadAfter(std::unique_ptr<sim::SimulatedDevice> device, uint64_t aliveBytes)
      : device_(std::move(device)), alive_(aliveBytes) {}

  void Attach(sim::DeviceLine& line) override {
    line_ = &line;
    device_->Attach(*this);
  }
  void OnByte(uint8_t byte) override { device_->OnByte(byte); }
  void OnModemLines(bool dtr, bool rts) override { device_->OnModemLines(dtr, rts); }
  const sim::SimulatedDevice& Device() const { return *device_; }

 private:
  uint64_t NowUs() override { return line_->NowUs(); }
  void Listen(SerialSettings settings) override { line_->Listen(settings); }
  void Send(std::span<const uint8_t> bytes) override {
    const std::size_t kept = static_cast<std::size_t>(std::min<uint64_t>(alive_ - sent_, bytes.size()));
    sent_ += kept;
    if (kept > 0) line_->Send(bytes.first(kept));
  }
  void CallAt(uint64_t timeUs, std::function<void()> action) override { line_->CallAt(timeUs, std::move(action)); }
  void Unplug() override { line_->Unplug(); }
  void Vanish() override { line_->Vanish(); }
  void Reappear() override { line_->Reappear(); }

  std::unique_ptr<sim::SimulatedDevice> device_;
  uint64_t alive_;
  uint64_t sent_ = 0;
  sim::DeviceLine* line_ = nullptr;
};

// The boot loader answered the entry and the key exchange, then fell silent:
// the version read repeats until a stop, which a deadline shorter than the
// read's own rounds brings.
TEST(Deadline, ADeviceSilentOnceReachedEndsAsNotUpdated) {
  constexpr uint16_t kType = 27;
  constexpr uint32_t kShortDeadlineSeconds = 5;
  constexpr uint64_t kShortDeadlineUs = uint64_t{kShortDeadlineSeconds} * 1'000'000;
  // The prompt, the key exchange and the module version get through; the
  // version block is cut off.
  constexpr uint64_t kRepliesBeforeSilence = 60;
  sim::DeviceOptions options = sim::DeviceOptionsForType(kType);
  options.family = Family::R960;
  options.program = MakePackageData(Family::R960, Kind3(kType, "1.10"), 2);
  auto farEnd = std::make_unique<DeadAfter>(sim::MakeSimulatedDevice(options), kRepliesBeforeSilence);
  const DeadAfter& line = *farEnd;
  CycleRig rig(std::move(farEnd), {MakePackageData(Family::R960, Kind3(kType, "1.12"), 1)});
  rig.ctx.state.FullAuto = true;
  rig.link.ArmDeadline(kShortDeadlineSeconds);
  rig.RunAutomatic();
  EXPECT_TRUE(rig.HasLine("ISP module version", "1.06")) << rig.Transcript();
  EXPECT_TRUE(rig.ctx.state.IspReached);
  EXPECT_EQ(rig.ctx.state.ExitCode, kExitNotUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine(DeadlineLine("the device to identify itself", kShortDeadlineSeconds))) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), kShortDeadlineUs + kEndSlackUs);
  EXPECT_EQ(line.Device().Counters().pageWrites, 0u);
}

// Stopped while a page waits for its acknowledgement: the line names the page.
TEST(Deadline, NamesThePageWhoseAcknowledgementDidNotCome) {
  constexpr uint16_t kType = 27;
  constexpr uint32_t kSilentPage = 12;
  sim::DeviceOptions device = sim::DeviceOptionsForType(kType);
  device.family = kDeadlineFamily;
  device.program = MakePackageData(kDeadlineFamily, Kind3(kType, "1.10"), 2);
  device.knownPackages = {MakePackageData(kDeadlineFamily, Kind3(kType, "1.12"), 1)};
  device.faults.silentAfterPage = kSilentPage - 1;
  // Without a deadline the automatic run gives up after four unanswered attempts.
  uint64_t givenUpUs = 0;
  {
    CycleRig rig(device, PackageListOf(kDeadlineFamily, kType));
    rig.RunAutomatic();
    ASSERT_EQ(rig.ResultClass(), kExitNotUpdated) << rig.Transcript();
    givenUpUs = rig.clock.NowUs();
  }
  // A deadline two seconds before that passes while the page still waits.
  const auto seconds = static_cast<uint32_t>((givenUpUs - 2'000'000) / 1'000'000);
  CycleRig rig(device, PackageListOf(kDeadlineFamily, kType));
  rig.link.ArmDeadline(seconds);
  rig.RunAutomatic();
  EXPECT_EQ(rig.ResultClass(), kExitNotUpdated) << rig.Transcript();
  EXPECT_TRUE(rig.HasLine("Deadline of " + std::to_string(seconds) + " s passed while waiting for the page " +
                          std::to_string(kSilentPage) + " acknowledgement"))
      << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), givenUpUs);
}

}  // namespace
}  // namespace isp::test
