// SPDX-License-Identifier: GPL-2.0-or-later
#include "soak/fault_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "support/cycle_rig.h"

namespace isp::test::soak {
namespace {

// Shares of bytes dropped or corrupted: from now and then to most frames hit.
constexpr double kLeastByteShare = 0.0005;
constexpr double kMostByteShare = 0.02;
// Shares of acknowledgements lost when they are lost at random.
constexpr double kLeastAckShare = 0.002;
constexpr double kMostAckShare = 0.05;
// A silence for a while: from a tenth of a second to half a minute.
constexpr uint64_t kShortestSilenceUs = 100'000;
constexpr uint64_t kLongestSilenceUs = 30'000'000;
// The port away for a while: from a blink to ten seconds; one in four never comes back.
constexpr uint64_t kShortestAwayUs = 50'000;
constexpr uint64_t kLongestAwayUs = 10'000'000;
constexpr double kNeverBackShare = 0.25;
constexpr int kMostListedAcks = 3;
constexpr int kMostPagesNotKept = 2;
// One, two or three faults a run, fewer more often.
constexpr double kFaultCountWeights[] = {50, 35, 15};

using Dice = std::mt19937_64;

// Draws evenly over the logarithm, so small values come up as readily as large ones. Between
// 0.0005 and 0.02 half the draws fall below about 0.0032, where a plain uniform draw would put
// half above 0.01. The lower bound must be above zero.
double LogUniform(Dice& dice, double least, double most) {
  return std::exp(std::uniform_real_distribution<double>(std::log(least), std::log(most))(dice));
}

// Gives 0 to bound - 1. A bound of 0 gives 0, because bound - 1 would wrap to the largest 64-bit
// number and allow any value at all.
uint64_t Below(Dice& dice, uint64_t bound) {
  return bound == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, bound - 1)(dice);
}

// The draw lies in [0, 1), so a share of 0 never holds and a share of 1 does.
bool Chance(Dice& dice, double share) { return std::uniform_real_distribution<double>(0, 1)(dice) < share; }

// Some faults only the device can show.
bool DeviceOnly(FaultKind kind) { return kind == FaultKind::LostAcks || kind == FaultKind::PageNotKept; }

PlannedFault DrawFault(Dice& dice, const CleanRun& clean) {
  PlannedFault fault;
  // Picks evenly among the kinds up to Unplug, which must therefore stay the last enumerator; a
  // kind added after it would never be drawn.
  fault.kind = static_cast<FaultKind>(Below(dice, static_cast<uint64_t>(FaultKind::Unplug) + 1));
  // Kinds that only the device can show skip the roll for a side; the others fall on either side
  // with equal chance.
  fault.side = DeviceOnly(fault.kind) || Chance(dice, 0.5) ? FaultSide::Device : FaultSide::Tool;
  const uint64_t anyTime = Below(dice, std::max<uint64_t>(clean.durationUs, 1));
  switch (fault.kind) {
    case FaultKind::DroppedBytes:
    case FaultKind::CorruptedBytes:
      fault.share = LogUniform(dice, kLeastByteShare, kMostByteShare);
      break;
    case FaultKind::LostAcks:
      // Acknowledgements are lost either at random by a share or by number, counted from 1. The
      // list holds one to three numbers and may repeat one.
      if (Chance(dice, 0.5)) {
        fault.share = LogUniform(dice, kLeastAckShare, kMostAckShare);
      } else {
        const int count = 1 + static_cast<int>(Below(dice, kMostListedAcks));
        for (int i = 0; i < count; ++i) fault.numbers.push_back(1 + static_cast<uint32_t>(Below(dice, clean.acks)));
      }
      break;
    case FaultKind::PageNotKept: {
      const int count = 1 + static_cast<int>(Below(dice, kMostPagesNotKept));
      for (int i = 0; i < count; ++i) {
        // Pages come from the range the clean run wrote: with firstPage 8 and pageCount 4 they are
        // 8 to 11.
        fault.numbers.push_back(clean.firstPage + static_cast<uint32_t>(Below(dice, clean.pageCount)));
      }
      break;
    }
    case FaultKind::SilenceForAWhile:
      fault.fromUs = anyTime;
      fault.untilUs = fault.fromUs + static_cast<uint64_t>(LogUniform(dice, kShortestSilenceUs, kLongestSilenceUs));
      break;
    case FaultKind::SilenceForEver:
      fault.fromUs = anyTime;
      // The + 1 lets the count run from 0, silent from the start, up to the full number of
      // answered commands. The device goes by this count and the tool's side by fromUs, so both
      // are drawn.
      fault.after = static_cast<uint32_t>(Below(dice, clean.answeredCommands + 1));
      break;
    case FaultKind::Unplug:
      fault.fromUs = anyTime;
      // The page serves an unplug by the device, the times one on the tool's side. An untilUs left
      // at 0 means that the port never comes back.
      fault.numbers.push_back(clean.firstPage + static_cast<uint32_t>(Below(dice, clean.pageCount)));
      if (!Chance(dice, kNeverBackShare)) {
        fault.untilUs = fault.fromUs + static_cast<uint64_t>(LogUniform(dice, kShortestAwayUs, kLongestAwayUs));
      }
      break;
  }
  return fault;
}

// The wire's direction that carries what a side sends.
sim::WireDirection SentBy(FaultSide side) {
  return side == FaultSide::Device ? sim::WireDirection::ToTool : sim::WireDirection::ToDevice;
}

// One direction of the wire: its steady share of lost or changed bytes, and
// how many silences hold it now (all its bytes lost while any does).
struct DirectionState {
  double drop = 0;
  double corrupt = 0;
  int silences = 0;
  uint32_t reseeds = 0;
};

// Writes 1'500'000 us as "1.500 s".
std::string Seconds(uint64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / 1e6);
  return text;
}

// Writes a share of 0.0005 as "0.050%".
std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f%%", share * 100);
  return text;
}

std::string Numbers(const std::vector<uint32_t>& numbers) {
  std::string text;
  for (uint32_t n : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(n);
  }
  return text;
}

}  // namespace

FaultPlan DrawPlan(uint64_t seed, const CleanRun& clean) {
  Dice dice(seed);
  FaultPlan plan;
  plan.seed = seed;
  // The weights yield 0, 1 or 2, so the added 1 makes one fault in half the plans, two in 35% and
  // three in 15%.
  std::discrete_distribution<int> howMany(std::begin(kFaultCountWeights), std::end(kFaultCountWeights));
  const int count = 1 + howMany(dice);
  for (int i = 0; i < count; ++i) plan.faults.push_back(DrawFault(dice, clean));
  return plan;
}

// Merges several faults of one kind into a single setting: the larger share wins, lists are
// joined, and the earliest silence counts. Shares of 0.004 and 0.01 become 0.01, not their sum.
void ApplyToDevice(const FaultPlan& plan, sim::DeviceOptions& device) {
  sim::DeviceFaults& faults = device.faults;
  faults.seed = plan.seed;
  for (const PlannedFault& f : plan.faults) {
    if (f.side != FaultSide::Device) continue;
    switch (f.kind) {
      case FaultKind::DroppedBytes: faults.dropSentBytes = std::max(faults.dropSentBytes, f.share); break;
      case FaultKind::CorruptedBytes: faults.corruptSentBytes = std::max(faults.corruptSentBytes, f.share); break;
      case FaultKind::LostAcks:
        faults.loseAcks = std::max(faults.loseAcks, f.share);
        faults.lostAcks.insert(faults.lostAcks.end(), f.numbers.begin(), f.numbers.end());
        break;
      case FaultKind::PageNotKept:
        faults.ignoredWritePages.insert(faults.ignoredWritePages.end(), f.numbers.begin(), f.numbers.end());
        break;
      case FaultKind::SilenceForEver:
        // value_or makes the first fault stand as it is; after that the smaller count wins, so 7
        // and then 3 give 3.
        faults.silentAfterCommands = std::min(faults.silentAfterCommands.value_or(f.after), f.after);
        break;
      // A later unplug replaces an earlier one. The list must hold a page, as front() on an empty
      // vector is undefined; DrawFault puts one in.
      case FaultKind::Unplug: faults.unplugAtPage = f.numbers.front(); break;
      case FaultKind::SilenceForAWhile: break;  // on the line
    }
  }
}

void ApplyToLine(const FaultPlan& plan, CycleRig& rig) {
  // The scheduled silences run after this function has returned, so they share ownership of the
  // states. The wire faults are held by reference, so the rig's port must outlive those events.
  auto directions = std::make_shared<std::map<sim::WireDirection, DirectionState>>();
  sim::WireFaults& wire = rig.port->Wire().Faults();
  const uint64_t seed = plan.seed;
  // Sets a direction's dice as its state says; every change draws from a seed of its own.
  auto settle = [directions, &wire, seed](sim::WireDirection direction) {
    DirectionState& s = (*directions)[direction];
    const auto lineSeed = static_cast<uint32_t>(seed * 31 + static_cast<uint32_t>(direction) * 7 + ++s.reseeds);
    // While any silence holds, every byte is dropped and the steady shares wait in the state until
    // the count is back at 0.
    if (s.silences > 0) {
      wire.SetRandom(direction, 1.0, 0, lineSeed);
    } else {
      wire.SetRandom(direction, s.drop, s.corrupt, lineSeed);
    }
  };

  // A silence begins (+1) or ends (-1) on a direction at a time of the run.
  auto silenceAt = [&rig, directions, settle](uint64_t timeUs, sim::WireDirection direction, int change) {
    rig.clock.Schedule(timeUs, [directions, settle, direction, change] {
      (*directions)[direction].silences += change;
      settle(direction);
    });
  };

  for (const PlannedFault& f : plan.faults) {
    const sim::WireDirection direction = SentBy(f.side);
    // Creates the direction's entry if it has none. References into a map stay valid when other
    // entries are added.
    DirectionState& state = (*directions)[direction];
    const bool tool = f.side == FaultSide::Tool;  // the device's own faults are in its options
    switch (f.kind) {
      case FaultKind::DroppedBytes:
        if (tool) state.drop = std::max(state.drop, f.share);
        break;
      case FaultKind::CorruptedBytes:
        if (tool) state.corrupt = std::max(state.corrupt, f.share);
        break;
      case FaultKind::SilenceForAWhile:
        // Not limited to the tool's side, because ApplyToDevice leaves these silences of the
        // device to the line.
        silenceAt(f.fromUs, direction, +1);
        silenceAt(f.untilUs, direction, -1);
        break;
      case FaultKind::SilenceForEver:
        // No matching end is scheduled, so the count never returns to 0 and the direction stays
        // silent.
        if (tool) silenceAt(f.fromUs, direction, +1);
        break;
      case FaultKind::Unplug:
        if (tool) {
          rig.port->Wire().UnplugAt(f.fromUs);
          if (f.untilUs != 0) rig.port->Wire().ReplugAt(f.untilUs);
        }
        break;
      case FaultKind::LostAcks:
      case FaultKind::PageNotKept: break;
    }
  }
  // Runs after the loop so that each direction is set once with its merged shares. A direction no
  // fault touches has no entry and is left alone. Settling changes entries but adds none, so the
  // iteration stays valid.
  for (const auto& [direction, state] : *directions) settle(direction);
}

// Must follow the same choice of fields by side as the two functions that apply the plan, or a
// report would name a fault that did not happen. Faults appear in the order drawn, and an empty
// plan gives an empty text.
std::string Describe(const FaultPlan& plan) {
  std::string text;
  for (const PlannedFault& f : plan.faults) {
    if (!text.empty()) text += "; ";
    text += f.side == FaultSide::Device ? "device: " : "tool: ";
    switch (f.kind) {
      case FaultKind::DroppedBytes: text += "dropped bytes " + Percent(f.share); break;
      case FaultKind::CorruptedBytes: text += "corrupted bytes " + Percent(f.share); break;
      case FaultKind::LostAcks:
        // An empty list is what marks acknowledgements lost at random, so the share is shown only
        // then.
        text += f.numbers.empty() ? "acknowledgements lost " + Percent(f.share)
                                  : "acknowledgements " + Numbers(f.numbers) + " lost";
        break;
      case FaultKind::PageNotKept: text += "pages " + Numbers(f.numbers) + " acknowledged, not kept"; break;
      case FaultKind::SilenceForAWhile:
        text += "silent " + Seconds(f.fromUs) + " to " + Seconds(f.untilUs);
        break;
      case FaultKind::SilenceForEver:
        text += f.side == FaultSide::Device ? "silent for ever after " + std::to_string(f.after) + " commands"
                                            : "silent for ever from " + Seconds(f.fromUs);
        break;
      case FaultKind::Unplug:
        if (f.side == FaultSide::Device) {
          text += "unplugged at the write of page " + std::to_string(f.numbers.front());
        } else {
          text += "port away from " + Seconds(f.fromUs) +
                  (f.untilUs != 0 ? " to " + Seconds(f.untilUs) : std::string(", never back"));
        }
        break;
    }
  }
  return text;
}

}  // namespace isp::test::soak
