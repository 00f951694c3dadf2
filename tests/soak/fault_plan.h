// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A seeded fault plan for one whole cycle: a few faults drawn from one seed,
// each on the device's side (what it sends, what it keeps, its end of the
// line) or on the tool's side (what reaches the device, the tool's port).
// The same seed and clean-run measure give the same plan.

#include <cstdint>
#include <string>
#include <vector>

namespace isp::test {
struct CycleRig;
}
namespace isp::sim {
struct DeviceOptions;
}

namespace isp::test::soak {

enum class FaultKind : uint8_t {
  DroppedBytes,
  CorruptedBytes,
  LostAcks,
  PageNotKept,
  SilenceForAWhile,
  SilenceForEver,
  Unplug,
};

enum class FaultSide : uint8_t { Device, Tool };

struct PlannedFault {
  FaultKind kind = FaultKind::DroppedBytes;
  FaultSide side = FaultSide::Device;
  double share = 0;                  // dropped or corrupted bytes
  uint64_t fromUs = 0;               // silence, the port going away
  uint64_t untilUs = 0;              // 0: for ever
  uint32_t after = 0;                // device silent after this many answered commands
  std::vector<uint32_t> numbers;     // acknowledgements lost, pages not kept, the page that unplugs
};

// What a clean run of the same route took: the plan places its faults inside it.
struct CleanRun {
  uint64_t durationUs = 0;
  uint32_t answeredCommands = 0;
  uint32_t acks = 0;
  uint32_t firstPage = 0;
  uint32_t pageCount = 0;  // pages written
};

struct FaultPlan {
  uint64_t seed = 0;
  std::vector<PlannedFault> faults;
};

FaultPlan DrawPlan(uint64_t seed, const CleanRun& clean);

// The device's part of the plan goes into its options before it is made.
void ApplyToDevice(const FaultPlan& plan, sim::DeviceOptions& device);
// The line's and port's part, scheduled on the rig's clock before the run.
void ApplyToLine(const FaultPlan& plan, CycleRig& rig);

// One line, e.g. "device: dropped bytes 0.4%; tool: port away 12.300-14.100 s".
std::string Describe(const FaultPlan& plan);

}  // namespace isp::test::soak
