// SPDX-License-Identifier: GPL-2.0-or-later
#include "soak/soak_run.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <utility>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test::soak {
namespace {

// Run compares these two texts with the status lines for equality, so they must match the tool's
// wording exactly; otherwise the simulated operator never switches the device on.
constexpr std::string_view kWaitingForIsp = "Waiting for ISP mode";
constexpr std::string_view kPowerCycle = "Power off and next power on the device";
constexpr uint64_t kOperatorReactionUs = 1'000'000;
constexpr uint32_t kNewPackageSeed = 1;
constexpr uint32_t kOldProgramSeed = 2;

std::vector<uint8_t> NewPackage(uint16_t type) {
  return MakePackageData(SoakFamily(type), Kind3(type, "1.12"), kNewPackageSeed);
}
// Version and seed both differ from NewPackage, so that the two memories can be told apart. Run
// calls this again after the cycle to compare, which relies on getting the same bytes each time.
std::vector<uint8_t> OldProgram(uint16_t type) {
  return MakePackageData(SoakFamily(type), Kind3(type, "1.10"), kOldProgramSeed);
}

std::string DeviceReport(const CycleRig& rig) {
  const sim::DeviceCounters& c = rig.Device().Counters();
  return "device: entries " + std::to_string(c.entries) + ", frames " + std::to_string(c.framesAccepted) +
         " accepted " + std::to_string(c.framesRejected) + " rejected, erases " + std::to_string(c.erases) +
         ", pages " + std::to_string(c.pageWrites) + " written " + std::to_string(c.writesIgnored) +
         " not kept, acks " + std::to_string(c.acksSent) + " sent " + std::to_string(c.acksLost) +
         " lost, restarts " + std::to_string(c.restarts) + ", updates finished alone " +
         std::to_string(c.selfUpdates) + "\n";
}

// What the late Stop found.
struct AtStop {
  uint32_t countdown = 0;  // the tool's wait: 0 when it has no limit
  bool memoryTouched = false;  // the device had erased or written in this run
};

// Whether a Stop found the tool in the route's wait for the technician: a
// wait without limit before anything was erased or written. A wait without
// limit after that is a pass that went round again, not the technician's.
bool WaitingForTechnician(const AtStop& stop) { return stop.countdown == 0 && !stop.memoryTouched; }

// Each route kind and mode draws plans of its own from the same run numbers.
uint64_t PlanSeed(const SoakRoute& route, RunMode mode, uint64_t seed) {
  // seed_seq works on 32-bit values, so the seed goes in as two halves: seed 17 gives 17 and 0,
  // followed by the type and the mode.
  std::seed_seq mix{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), uint32_t{route.type},
                    static_cast<uint32_t>(mode)};
  uint32_t out[2];
  mix.generate(std::begin(out), std::end(out));
  return uint64_t{out[1]} << 32 | out[0];
}

// Later steps can override earlier ones: the type's defaults, then the soak's start mode, family
// and programs, then the route's adjust, and the fault plan last. A null plan adds no faults.
sim::DeviceOptions DeviceFor(const SoakRoute& route, RunMode mode, const FaultPlan* plan) {
  sim::DeviceOptions device = sim::DeviceOptionsForType(route.type);
  if (MetRestarted(route.type, mode)) device.start = sim::StartMode::NormalFirmware;
  device.family = SoakFamily(route.type);
  device.program = OldProgram(route.type);
  // The device reports the version of the package its flash comes to hold.
  device.knownPackages = {NewPackage(route.type)};
  if (route.adjust) route.adjust(device);
  if (plan) ApplyToDevice(*plan, device);
  return device;
}

std::string MemoryReport(const RunResult& result) {
  if (result.memoryHolds) return "memory: holds the package\n";
  return result.memoryUnchanged ? "memory: the old program\n" : "memory: neither the package nor the old program\n";
}

std::string StopReport(const std::optional<AtStop>& atStop) {
  if (!atStop) return {};
  return "Stop at " + std::to_string(kLateStopMs) + " ms found the wait's countdown at " +
         std::to_string(atStop->countdown) + " ms, the memory " + (atStop->memoryTouched ? "touched" : "untouched") +
         "\n";
}

RunResult Run(const SoakRoute& route, RunMode mode, const FaultPlan* plan) {
  const Family family = SoakFamily(route.type);
  const std::vector<uint8_t> newer = NewPackage(route.type);
  CycleRig rig(DeviceFor(route, mode, plan), {newer});
  rig.ctx.state.FullAuto = mode == RunMode::FullAuto;
  if (MetRestarted(route.type, mode)) {
    // The operator switches the device on in ISP mode when told to.
    rig.status.onAdd = [&rig](std::string_view line) {
      if (line != kWaitingForIsp && line != kPowerCycle) return;
      rig.clock.Schedule(rig.clock.NowUs() + kOperatorReactionUs,
                         [&rig] { rig.MutableDevice().PowerCycle(sim::StartMode::BootLoader); });
    };
  }
  // The plan's line part needs a finished rig; its device part already went in through DeviceFor.
  if (plan) ApplyToLine(*plan, rig);

  std::optional<AtStop> atStop;
  rig.host.At(kLateStopMs, [&rig, &atStop] {
    const sim::DeviceCounters& c = rig.Device().Counters();
    // Countdown has to be read before the next line clears it. Read afterwards it would be 0 in
    // every case, and a limited wait over untouched memory would pass as the technician's wait
    // instead of a hang.
    atStop = AtStop{rig.ctx.state.Countdown, c.erases != 0 || c.pageWrites != 0};
    rig.ctx.state.Countdown = 0;
    rig.ctx.state.StopRequest = true;
    rig.ctx.state.UserStop = true;
  });

  RunResult result;
  if (plan) result.plan = Describe(*plan);
  std::string thrown;
  try {
    rig.RunAutomatic();
  } catch (const sim::SimSpinDetected& e) {
    result.ending = Ending::Spin;
    thrown = e.what();
  } catch (const sim::SimTimeLimitExceeded& e) {
    result.ending = Ending::Hang;
    thrown = e.what();
  }
  // RunAutomatic returned, but only after the late Stop had fired. Countdown 0 with no erase or
  // write is the operator's wait; countdown 5000, or 0 after one erase, makes it a hang.
  if (result.ending == Ending::Ended && atStop) {
    result.ending = WaitingForTechnician(*atStop) ? Ending::WaitingForOperator : Ending::Hang;
  }

  result.virtualUs = rig.clock.NowUs();
  result.exitCode = rig.ResultClass();
  result.memoryHolds = FlashHolds(rig.Device(), newer, family);
  result.memoryUnchanged = FlashHolds(rig.Device(), OldProgram(route.type), family);
  // A hang or spin is not judged and keeps the default verdict Truthful; IsFinding reports it by
  // its ending.
  if (result.ending == Ending::Ended || result.ending == Ending::WaitingForOperator) {
    result.verdict = Judge(result.exitCode, result.memoryHolds, result.memoryUnchanged);
  }
  result.dialogs = static_cast<uint32_t>(rig.op.Log().size());
  if (!rig.status.lines.empty()) {
    const auto& last = rig.status.lines.back();
    result.lastLine = last.text + (last.result.empty() ? "" : " | " + last.result);
  }
  result.report = rig.Transcript() + DeviceReport(rig) + MemoryReport(result) + StopReport(atStop) +
                  (thrown.empty() ? "" : "simulator: " + thrown + "\n");
  const sim::DeviceCounters& c = rig.Device().Counters();
  result.clean = CleanRun{result.virtualUs, c.framesAccepted, c.acksSent, rig.Device().Flash().FirstProgramPage(),
                          c.pageWrites};
  return result;
}

}  // namespace

// The order of the tests matters: exit 3 over changed memory is FalseNoIsp even when the package
// is held, because that test comes before the general failure. A run without a result over memory
// that lacks the package falls through to Truthful, which is why the soak test checks for
// kExitNoResult separately.
Verdict Judge(int exitClass, bool holds, bool unchanged) {
  if (exitClass == kExitUpdated || exitClass == kExitSame) return holds ? Verdict::Truthful : Verdict::FalseSuccess;
  if (exitClass == kExitNoIsp && !unchanged) return Verdict::FalseNoIsp;
  // "Not updated" over a memory that holds the package is honest when the
  // tool could not see the last acknowledgement or the restart: it claims
  // nothing it has not seen.
  if (exitClass == kExitNotUpdated && holds) return Verdict::Unconfirmed;
  return holds ? Verdict::FalseFailure : Verdict::Truthful;
}

RunResult RunClean(const SoakRoute& route, RunMode mode) { return Run(route, mode, nullptr); }

RunResult RunWithPlan(const SoakRoute& route, RunMode mode, const FaultPlan& plan) {
  return Run(route, mode, &plan);
}

const CleanRun& CleanRunOf(const SoakRoute& route, RunMode mode) {
  // Each route and mode is measured once per process. The returned references stay valid because a
  // std::map does not move its entries and nothing here erases them.
  static std::map<std::pair<std::string, RunMode>, CleanRun> measured;
  const auto key = std::make_pair(std::string(route.name), mode);
  auto it = measured.find(key);
  if (it == measured.end()) it = measured.emplace(key, RunClean(route, mode).clean).first;
  return it->second;
}

RunResult RunWithFaults(const SoakRoute& route, RunMode mode, uint64_t seed) {
  // The plan depends on the clean measure as well as on the seed, so a change that alters the
  // clean run can give an old seed a different plan.
  const FaultPlan plan = DrawPlan(PlanSeed(route, mode, seed), CleanRunOf(route, mode));
  return Run(route, mode, &plan);
}

std::string_view EndingName(Ending ending) {
  switch (ending) {
    case Ending::Ended: return "ended";
    case Ending::WaitingForOperator: return "waiting for the operator";
    case Ending::Hang: return "hang";
    case Ending::Spin: return "spin";
  }
  return "?";
}

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Truthful: return "truthful";
    case Verdict::FalseSuccess: return "false success";
    case Verdict::Unconfirmed: return "not confirmed, though the memory holds the package";
    case Verdict::FalseFailure: return "false failure";
    case Verdict::FalseNoIsp: return "did not enter ISP mode, but the memory changed";
  }
  return "?";
}

std::string FindingLine(const SoakRoute& route, RunMode mode, uint64_t seed, const RunResult& result) {
  std::string line = std::string(route.name) + " " + std::string(ModeName(mode)) + " seed " + std::to_string(seed) +
                     ": " + std::string(EndingName(result.ending)) + ", " + std::string(VerdictName(result.verdict)) +
                     ", exit " + std::to_string(result.exitCode);
  if (result.dialogs != 0) line += ", " + std::to_string(result.dialogs) + " dialog(s) shown";
  // Route name, mode and seed are all that RunWithFaults takes, so the replay command carries just
  // these.
  line += "\n  plan: " + result.plan + "\n  last line: " + result.lastLine +
          "\n  replay: scripts/soak --kind " + route.name + " --mode " + std::string(ModeName(mode)) + " --seed " +
          std::to_string(seed) + "\n";
  return line;
}

}  // namespace isp::test::soak
