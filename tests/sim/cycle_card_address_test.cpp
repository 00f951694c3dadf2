// SPDX-License-Identifier: GPL-2.0-or-later
// Cards on an address bus with the address the operator picked: the card on
// it is found and updated; an address nobody answers ends the entry as the
// automatic search does when no card answers, instead of asking for ever.

#include <gtest/gtest.h>

#include "sim/device_routes.h"
#include "support/cycle_rig.h"

namespace isp::test {
namespace {

constexpr Family kCardFamily = Family::R960;
constexpr uint8_t kCardAt = 3;
// The list starts with "auto"; address a is line a + 1.
constexpr std::size_t LineOf(uint8_t address) { return address + 1u; }

// A whole try of one address and the prompt waits after it take seconds.
constexpr uint64_t kGivesUpWithinUs = 30'000'000;

struct CardCase {
  uint16_t type;
  uint8_t chosen;  // the address the operator picks
};

std::string CardName(const ::testing::TestParamInfo<CardCase>& info) {
  return "Type" + std::to_string(info.param.type) + (info.param.chosen == kCardAt ? "Found" : "Silent");
}

class CycleChosenCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(CycleChosenCard, TheChosenAddressIsTriedAndAnEmptyOneEndsTheEntry) {
  const CardCase& c = GetParam();
  sim::DeviceOptions device = sim::DeviceOptionsForType(c.type);
  device.family = kCardFamily;
  device.cardAddress = kCardAt;
  device.program = MakePackageData(kCardFamily, Kind3(c.type, "1.10"), 2);
  CycleRig rig(device, {MakePackageData(kCardFamily, Kind3(c.type, "1.12"), 1)}, {});
  rig.op.ExpectPortDialog(std::string("COM1"));
  rig.op.Expect("Choose card address", ListChoice{true, LineOf(c.chosen)});
  if (c.chosen == kCardAt) rig.op.Expect("Continue ?", Answer::Yes);
  rig.RunInteractive();

  if (c.chosen == kCardAt) {
    EXPECT_EQ(rig.ResultClass(), kExitUpdated) << rig.Transcript();
    EXPECT_EQ(rig.ctx.state.CardAddress, kCardAt);
    return;
  }
  EXPECT_EQ(rig.ResultClass(), kExitNoIsp) << rig.Transcript();
  EXPECT_LT(rig.clock.NowUs(), kGivesUpWithinUs) << rig.Transcript();
  EXPECT_EQ(rig.Device().Counters().cardAnswers, 0u);
  EXPECT_FALSE(rig.ctx.state.UserStop);
}

const CardCase kCards[] = {
    {14, kCardAt}, {14, 7}, {15, kCardAt}, {15, 7}, {16, 7}, {20, 7}, {59, 7}, {60, 0},
};

INSTANTIATE_TEST_SUITE_P(Types, CycleChosenCard, ::testing::ValuesIn(kCards), CardName);

}  // namespace
}  // namespace isp::test
