// SPDX-License-Identifier: GPL-2.0-or-later
// A whole automatic programming cycle in virtual time against the simulated
// device, with the device's replies damaged as the fuzzer says: bits flipped,
// bytes replaced, dropped, inserted or doubled, bursts of noise, the line
// going dead (or the port hanging up) and coming back.
//
// Rules: a result of "written and verified" (6) or "the same" (5) while the
// device's memory does not hold the package is a false success; a cycle that
// polls while virtual time stands still spins; a cycle still running ten
// virtual minutes after the operator pressed Stop never ends.
//
// Input: byte 0 picks the device type and AUTO or FULLAUTO; then records of
// four bytes: bytes to pass (16 bits, little-endian), what to do, its argument.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "cycle/isp_context.h"
#include "cycle/program_command.h"
#include "cycle/tool.h"
#include "devices/device_types.h"
#include "fuzz/fuzz_support.h"
#include "host/plain_controls.h"
#include "link/link.h"
#include "net/permission.h"
#include "pack/executable_packer.h"
#include "pack/package_builder.h"
#include "packages/container.h"
#include "packages/package_loader.h"
#include "packages/package_set.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/sim_clock.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "support/first_package.h"
#include "support/recording_status.h"

namespace {

using namespace isp;
using Bytes = std::vector<uint8_t>;

struct Setup {
  uint16_t type;
  Family family;
};
// Several ways into ISP mode: a panel with its announcement and challenge, an
// entry word, a device always met in restart mode, hex lines, the XN relay.
constexpr Setup kSetups[] = {
    {53, Family::P224}, {27, Family::R224}, {81, Family::B256}, {24, Family::P224}, {94, Family::P224},
};

constexpr uint64_t kUsPerMinute = 60ull * 1'000'000;
constexpr uint64_t kStopPressedMs = 20ull * 60 * 1000;
constexpr uint64_t kTimeLimitUs = 30 * kUsPerMinute;
constexpr uint64_t kOperatorReactionUs = 1'000'000;
constexpr std::size_t kRecordSize = 4;
constexpr std::size_t kMostRecords = 512;
constexpr std::size_t kLongestNoise = 64;

// LineDead: the line carries nothing either way; HangUp: the port also
// refuses writes, as an adapter pulled from its socket does.
enum Damage : uint8_t { Flip, Replace, Drop, Insert, Noise, Double, LineDead, LineBack, HangUp, kDamageKinds };

// The tool's port: the device's replies pass the damage on their way in. The
// port tells the clock it has input only when bytes survived the damage, so
// a wait that wakes for input always finds some.
class DamagingPort : public SerialDevice, public sim::SimInputSource {
 public:
  DamagingPort(sim::SimClock& clock, sim::SimSerialDevice& inner, std::span<const uint8_t> records)
      : clock_(clock), inner_(inner), records_(records) {
    clock_.RemoveInputSource(&inner_);
    clock_.AddInputSource(this);
    NextRecord();
  }
  ~DamagingPort() override { clock_.RemoveInputSource(this); }
  DamagingPort(const DamagingPort&) = delete;
  DamagingPort& operator=(const DamagingPort&) = delete;

  bool Open(const std::string& name, SerialSettings settings) override { return inner_.Open(name, settings); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  bool HungUp() const override { return hungUp_ || inner_.HungUp(); }
  std::size_t Read(std::span<uint8_t> out) override {
    Pull();
    std::size_t n = 0;
    while (n < out.size() && !pending_.empty()) {
      out[n++] = pending_.front();
      pending_.pop_front();
    }
    return n;
  }
  // A dead line takes the tool's bytes and carries them nowhere.
  bool Write(std::span<const uint8_t> bytes) override {
    if (hungUp_) return false;
    return dead_ ? inner_.IsOpen() : inner_.Write(bytes);
  }
  void SetDtr(bool on) override { inner_.SetDtr(on); }
  void SetRts(bool on) override { inner_.SetRts(on); }
  std::vector<std::string> ListPorts() override { return inner_.ListPorts(); }

  bool HasInput() const override {
    Pull();
    return !pending_.empty();
  }

 private:
  void NextRecord() const {
    if (next_ * kRecordSize + kRecordSize > records_.size()) {
      applyAt_.reset();
      return;
    }
    const uint8_t* r = records_.data() + next_ * kRecordSize;
    applyAt_ = position_ + (r[0] | r[1] << 8);
  }

  // Moves what the device sent through the damage into the pending bytes.
  void Pull() const {
    uint8_t got[256];
    for (std::size_t n; (n = inner_.Read(got)) != 0;) {
      for (std::size_t i = 0; i < n; ++i) Pass(got[i]);
    }
  }

  void Pass(uint8_t b) const {
    bool keep = true;
    while (applyAt_ && *applyAt_ == position_) {
      const uint8_t* r = records_.data() + next_ * kRecordSize;
      const uint8_t arg = r[3];
      switch (r[2] % kDamageKinds) {
        case Flip: b ^= arg ? arg : 1; break;
        case Replace: b = arg; break;
        case Drop: keep = false; break;
        case Insert: pending_.push_back(arg); break;
        case Noise:
          for (std::size_t i = 0; i <= arg % kLongestNoise; ++i) {
            pending_.push_back(static_cast<uint8_t>(arg * 31 + i * 17));
          }
          break;
        case Double: pending_.push_back(b); break;
        case LineDead: dead_ = true; break;
        case LineBack: dead_ = hungUp_ = false; break;
        case HangUp: dead_ = hungUp_ = true; break;
      }
      ++next_;
      NextRecord();
    }
    ++position_;
    if (keep && !dead_) pending_.push_back(b);
  }

  sim::SimClock& clock_;
  sim::SimSerialDevice& inner_;
  std::span<const uint8_t> records_;
  mutable std::size_t next_ = 0;
  mutable uint64_t position_ = 0;
  mutable std::optional<uint64_t> applyAt_;
  mutable bool dead_ = false;
  mutable bool hungUp_ = false;
  mutable std::deque<uint8_t> pending_;
};

Bytes Image(const Setup& s, uint32_t seed) {
  const FamilyInfo& info = GetFamilyInfo(s.family);
  Bytes image(pack::RawImageSize(info), 0xFF);
  uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < image.size() * 3 / 4; ++i) {
    x = x * 1103515245u + 12345u;
    image[i] = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

Bytes Package(const Setup& s, const char* version, uint32_t seed) {
  IdentityFields id;
  id.kind = 3;
  id.deviceType = s.type;
  id.version = version;
  id.date = "2026-10-01";
  id.description = "FUZZ";
  pack::BuildResult built =
      pack::BuildPackageData({s.family, Image(s, seed), false, id, BuiltInSharedValues().pageValueSeed});
  if (!built.ok()) fuzz::Trap("the harness's package does not build", built.error);
  return built.data;
}

struct Prepared {
  Bytes older;
  Bytes newer;
  std::string exePath;
};

// The packages of each setup and the executable that carries the newer one, made once.
const Prepared& Prepare(std::size_t which) {
  static Prepared prepared[std::size(kSetups)];
  Prepared& p = prepared[which];
  if (!p.exePath.empty()) return p;
  const Setup& s = kSetups[which];
  p.older = Package(s, "1.10", 2);
  p.newer = Package(s, "1.12", 1);
  const SharedValues& v = BuiltInSharedValues();
  const pack::AppendResult appended = pack::AppendPackages(
      {Bytes(4096, 0x90), {SealContainer(p.newer, {v.containerKeySeed, v.containerCheckSeed})}, {}}, v);
  if (!appended.ok()) fuzz::Trap("the harness's executable does not build", appended.error);
  p.exePath = fuzz::ScratchPath("cycle-exe-" + std::to_string(s.type));
  fuzz::WriteFile(p.exePath, appended.bytes);
  return p;
}

bool FlashHolds(const sim::SimulatedDevice& device, const Bytes& data, Family family) {
  const FamilyInfo& info = GetFamilyInfo(family);
  for (uint32_t page = device.Flash().FirstProgramPage(); page < info.writeCount; ++page) {
    const auto flash = device.Flash().Page(page);
    if (!std::equal(flash.begin(), flash.end(), data.begin() + page * kPageSize)) return false;
  }
  return true;
}

std::string Transcript(const test::RecordingStatus& status) {
  std::string all;
  for (const auto& line : status.lines) all += line.text + " | " + line.result + "\n";
  return all;
}

// Types met in restart mode: always, or under FULLAUTO.
bool MetInRestartMode(uint16_t type, bool fullAuto) {
  const DeviceTypeRow& row = TraitsFor(type);
  return row.Has(kSelfRestart) || (fullAuto && row.Has(kFullAutoRestart));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + kRecordSize * kMostRecords) return 0;
  const std::size_t which = data[0] % std::size(kSetups);
  const bool fullAuto = (data[0] / std::size(kSetups)) % 2 == 1;
  const Setup& s = kSetups[which];
  const Prepared& prepared = Prepare(which);
  const bool restartMode = MetInRestartMode(s.type, fullAuto);

  sim::DeviceOptions device = sim::DeviceOptionsForType(s.type);
  device.family = s.family;
  device.program = prepared.older;
  device.knownPackages = {prepared.newer};
  if (restartMode) device.start = sim::StartMode::NormalFirmware;

  sim::SimClock clock(sim::SimClockOptions{.timeLimitUs = kTimeLimitUs});
  std::unique_ptr<sim::SimulatedDevice> simulated = sim::MakeSimulatedDevice(device);
  if (!simulated) fuzz::Trap("the harness's device type has no simulated device");
  sim::SimSerialDevice wire(clock, *simulated);
  DamagingPort port(clock, wire, std::span(data + 1, size - 1));
  sim::SimHost host(clock, sim::SimHostOptions{0, 7});
  fuzz::DecliningOperator op;
  PlainControls controls;
  test::RecordingStatus status;
  RefusingPermissionService permission;
  IspContext ctx(BuiltInSharedValues(), op, controls, PackageSources{prepared.exePath, {"1", "AUTO"}, {}});
  Link link(ctx.state, host, port, op, status, BuiltInSharedValues(), ctx.packageSet);
  Tool tool{ctx, link, host, status, permission};
  test::OpenFirstPackage(ctx);

  if (restartMode) {
    // The operator switches the device on in ISP mode when told to.
    status.onAdd = [&clock, &simulated](std::string_view line) {
      if (line != "Waiting for ISP mode" && line != "Power off and next power on the device") return;
      clock.Schedule(clock.NowUs() + kOperatorReactionUs,
                     [&simulated] { simulated->PowerCycle(sim::StartMode::BootLoader); });
    };
  }
  // Routes that wait for the technician wait until Stop, in automatic runs too.
  host.At(kStopPressedMs, [&ctx] {
    ctx.state.Countdown = 0;
    ctx.state.StopRequest = true;
    ctx.state.UserStop = true;
  });
  ctx.portOptions.restart = restartMode && !fullAuto && !TraitsFor(s.type).Has(kSelfRestart);
  ctx.state.AutoMode = true;
  ctx.state.FullAuto = fullAuto;
  link.SelectPort("COM1");
  try {
    IprogramClick(tool);
  } catch (const sim::SimSpinDetected& e) {
    fuzz::Trap("the cycle polls while virtual time stands still", e.what() + ("\n" + Transcript(status)));
  } catch (const sim::SimTimeLimitExceeded& e) {
    fuzz::Trap("the cycle still runs ten virtual minutes after Stop", e.what() + ("\n" + Transcript(status)));
  }

  const int result = ExitResultClass(ctx.state.ExitCode);
  if ((result == kExitUpdated || result == kExitSame) && !FlashHolds(*simulated, prepared.newer, s.family)) {
    fuzz::Trap("a false success: the device's memory does not hold the package",
               "type " + std::to_string(s.type) + " result " + std::to_string(result) + "\n" + Transcript(status));
  }
  if (std::getenv("ISP_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "type %u %s result %d at %llu us\n%s", s.type, fullAuto ? "FULLAUTO" : "AUTO", result,
                 static_cast<unsigned long long>(clock.NowUs()), Transcript(status).c_str());
  }
  return 0;
}
