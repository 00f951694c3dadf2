// SPDX-License-Identifier: GPL-2.0-or-later
// Whole cycles whose line starts to flood at one wait of the cycle, faster
// than the tool takes the bytes: the wait for the boot loader's ready word,
// the wait for the wake answer of type 7, and the wait for the answer to a
// serial-number write each end at their own limit. Virtual time moves with
// each read by the bytes' time at the rate a pseudo-terminal delivers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

// What a pseudo-terminal delivers at most: 2.3 bytes a microsecond.
constexpr uint64_t kFloodBytesPerMs = 2300;
// Past this after its start the flood stops, so a wait that never looks at
// its clock while bytes come ends anyway, late, and fails.
constexpr uint64_t kOutrunUs = 20'000'000;

// The simulated port, but from the first write that `trigger` picks on, its
// reads never come back empty.
class FloodingPort : public SerialDevice {
 public:
  FloodingPort(sim::SimSerialDevice& inner, sim::SimClock& clock, std::function<bool(std::span<const uint8_t>)> trigger,
               std::string pattern)
      : inner_(inner), clock_(clock), trigger_(std::move(trigger)), pattern_(std::move(pattern)) {}

  std::optional<uint64_t> startedUs;

  bool Open(const std::string& name, SerialSettings settings) override { return inner_.Open(name, settings); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool HungUp() const override { return inner_.HungUp(); }
  void SetDtr(bool on) override { inner_.SetDtr(on); }
  void SetRts(bool on) override { inner_.SetRts(on); }
  std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }
  bool Write(std::span<const uint8_t> bytes) override {
    if (!startedUs && trigger_(bytes)) startedUs = clock_.NowUs();
    return inner_.Write(bytes);
  }
  std::size_t Read(std::span<uint8_t> out) override {
    if (!startedUs || clock_.NowUs() > *startedUs + kOutrunUs || !inner_.IsOpen()) return inner_.Read(out);
    for (uint8_t& b : out) b = static_cast<uint8_t>(pattern_[sent_++ % pattern_.size()]);
    owedBytes_ += out.size() * 1000;
    clock_.AdvanceTo(clock_.NowUs() + owedBytes_ / kFloodBytesPerMs);
    owedBytes_ %= kFloodBytesPerMs;
    return out.size();
  }

 private:
  sim::SimSerialDevice& inner_;
  sim::SimClock& clock_;
  std::function<bool(std::span<const uint8_t>)> trigger_;
  std::string pattern_;
  uint64_t sent_ = 0;
  uint64_t owedBytes_ = 0;
};

// The parts of a cycle rig, with the flooding port between the link and the device.
struct FloodCycleRig {
  FloodCycleRig(const sim::DeviceOptions& options, const std::vector<uint8_t>& package,
                std::function<bool(std::span<const uint8_t>)> trigger, std::string pattern,
                std::vector<std::string> args)
      : exePath(dir.File("isp")),
        device(sim::MakeSimulatedDevice(options)),
        port(clock, *device),
        front(port, clock, std::move(trigger), std::move(pattern)),
        host(clock, sim::SimHostOptions{0, 7}),
        ctx(BuiltInSharedValues(), op, controls, PackageSources{exePath, std::move(args), MarkerFile()}),
        link(ctx.state, host, front, op, status, BuiltInSharedValues(), ctx.packageSet),
        tool{ctx, link, host, status, permission} {
    WriteExecutable(exePath, {Seal(package)});
    OpenFirstPackage(ctx);
  }
  // The service marker: a factory station, where a serial number may be written.
  std::string MarkerFile() {
    const std::string path = dir.File("test.cfg");
    std::ofstream(path, std::ios::binary) << BuiltInSharedValues().serviceMarkerText;
    return path;
  }
  void RunAutomatic() {
    ctx.state.AutoMode = true;
    link.SelectPort("COM1");
    IprogramClick(tool);
  }

  TempDir dir;
  std::string exePath;
  sim::SimClock clock;
  std::unique_ptr<sim::SimulatedDevice> device;
  sim::SimSerialDevice port;
  FloodingPort front;
  sim::SimHost host;
  ScriptedOperator op;
  PlainControls controls;
  RecordingStatus status;
  ScriptedPermission permission;
  IspContext ctx;
  Link link;
  Tool tool;
};

constexpr std::size_t kSerialWriteLength = 23;  // "#!", three hex numbers, CR

bool Holds(std::span<const uint8_t> bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

struct FloodWaitCase {
  const char* name;
  uint16_t type;
  Family family;
  sim::StartMode start;
  std::vector<std::string> args;
  std::function<bool(std::span<const uint8_t>)> trigger;
  const char* pattern;
  uint64_t limitUs;  // the wait's own limit, from the flood's start
};

void PrintTo(const FloodWaitCase& c, std::ostream* out) { *out << c.name; }

std::vector<FloodWaitCase> FloodWaitCases() {
  const ByteString wake = FindEntryValues(BuiltInSharedValues(), 7)->wakeRequest;
  return {
      {"ReadyWord", 27, Family::R960, sim::StartMode::NormalFirmware, {"1", "AUTO"},
       [](std::span<const uint8_t> bytes) { return Holds(bytes, "Start ISP mode"); }, "?", 1'400'000},
      {"WakeAnswer", 7, sim::DeviceOptionsForType(7).family, sim::StartMode::NormalFirmware, {"1", "AUTO"},
       [wake](std::span<const uint8_t> bytes) {
         return std::equal(bytes.begin(), bytes.end(), wake.begin(), wake.end());
       },
       "\x55", 3'000'000},
      {"SerialNumberWrite", 118, Family::P448, sim::StartMode::BootLoader, {"1", "AUTO", "SetSN=1234"},
       [](std::span<const uint8_t> bytes) {
         return bytes.size() == kSerialWriteLength && Holds(bytes.first(2), "#!") && bytes.back() == '\r';
       },
       "#", 1'000'000},
  };
}

class CycleFlood : public ::testing::TestWithParam<FloodWaitCase> {};

TEST_P(CycleFlood, TheWaitEndsAtItsLimit) {
  const FloodWaitCase& c = GetParam();
  sim::DeviceOptions options = sim::DeviceOptionsForType(c.type);
  options.family = c.family;
  options.start = c.start;
  options.serialNumber = 70000;
  const std::vector<uint8_t> package = MakePackageData(c.family, Kind3(c.type, "1.12"), 1);
  options.program = MakePackageData(c.family, Kind3(c.type, "1.10"), 2);
  FloodCycleRig rig(options, package, c.trigger, c.pattern, c.args);
  rig.permission.grant = true;
  try {
    rig.RunAutomatic();
  } catch (const std::exception& e) {
    FAIL() << e.what() << "\n" << rig.status.Transcript();
  }
  ASSERT_TRUE(rig.front.startedUs) << "the cycle never reached the wait\n" << rig.status.Transcript();
  // A step or two past the limit, and what the cycle does after it (a drain,
  // the port closed) before it ends.
  constexpr uint64_t kAfterUs = 3'000'000;
  EXPECT_LT(rig.clock.NowUs(), *rig.front.startedUs + c.limitUs + kAfterUs) << rig.status.Transcript();
  EXPECT_NE(rig.ctx.state.ExitCode, 0u) << rig.status.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Waits, CycleFlood, ::testing::ValuesIn(FloodWaitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace isp::test
