// SPDX-License-Identifier: GPL-2.0-or-later
// The bus search against a simulated RS-485 bus in virtual time: which
// addresses it finds, how it identifies them, and what the operator is shown.

#include <gtest/gtest.h>

#include <algorithm>

#include "procedures/expander_discovery.h"
#include "procedures/expander_list.h"
#include "support/bus_rig.h"

namespace isp::test {
namespace {

constexpr std::string_view kLabel195 = "Expander 195 (STM32F100)";

// The operator closes the check list with OK as it was preselected.
bool AcceptAsShown(std::vector<ExpanderChoiceLine>&) { return true; }

std::vector<uint16_t> Addresses(const std::vector<ExpanderChoiceLine>& lines) {
  std::vector<uint16_t> out;
  for (const ExpanderChoiceLine& line : lines) out.push_back(line.busAddress);
  return out;
}

// The probes of one search, as (mask, prefix, command) in the order sent.
struct Probe {
  uint16_t mask;
  uint16_t prefix;
  uint8_t command;
};
std::vector<Probe> Probes(const sim::ExpanderBus& bus, uint8_t command) {
  std::vector<Probe> out;
  for (const sim::BusFrame& f : bus.Heard()) {
    if (f.message.size() == 5 && f.message[0] == command) {
      out.push_back({static_cast<uint16_t>(f.message[1] << 8 | f.message[2]),
                     static_cast<uint16_t>(f.message[3] << 8 | f.message[4]), command});
    }
  }
  return out;
}

TEST(ExpanderDiscovery, FindsExactlyTheTwoAddressesAtTheEnds) {
  BusRig rig({Expander(0x005), Expander(0x3FF)});
  rig.op.ExpectExpanders(AcceptAsShown);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);

  ASSERT_FALSE(rig.state.StopRequest);
  EXPECT_EQ(Addresses(rig.state.ExpanderChoice), (std::vector<uint16_t>{0x005, 0x3FF}));
  const std::vector<Probe> probes = Probes(rig.bus, kProbeNormalMode);
  ASSERT_GE(probes.size(), 2u);
  // Round 1 halves the address space; both halves answer at the first try.
  EXPECT_EQ(probes[0].mask, 0x200);
  EXPECT_EQ(probes[0].prefix, 0x000);
  EXPECT_EQ(probes[1].mask, 0x200);
  EXPECT_EQ(probes[1].prefix, 0x200);
  // Each round after the first: one answered probe and three silent ones per
  // live half, so far fewer than the 1024 of a plain scan.
  EXPECT_LE(probes.size(), 2u + 9u * 2u * 4u);
  EXPECT_EQ(rig.state.ExpanderTable[0x005].typeOrState, 195);
  EXPECT_EQ(rig.state.ExpanderTable[0x3FF].typeOrState, 195);
  EXPECT_EQ(rig.state.ExpanderTable[0x004].typeOrState, kExpanderNoAnswer);
  EXPECT_EQ(rig.state.ExpanderCount, 2);
  const ExpanderChoiceLine* line = rig.Line(0x005);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text.substr(0, 8 + kLabel195.size()), "0x0005 (" + std::string(kLabel195));
  EXPECT_NE(line->text.find("):  v1.02 2018-05-14"), std::string::npos) << line->text;
}

TEST(ExpanderDiscovery, AnExpanderDeafToTheBroadcastIsIdentifiedAfterTheRestarts) {
  sim::BusExpanderOptions late = Expander(0x010, 196);
  late.lateEntry = true;
  BusRig rig({Expander(0x003), late, Expander(0x200)});
  rig.op.ExpectExpanders(AcceptAsShown);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);

  ASSERT_FALSE(rig.state.StopRequest);
  EXPECT_EQ(rig.state.ExpanderTable[0x010].typeOrState, 196);
  EXPECT_EQ(Addresses(rig.state.ExpanderChoice), (std::vector<uint16_t>{0x003, 0x010, 0x200}));
  // After the other two were identified: two restarts to everyone, then five
  // entries addressed to the late one, then its identification.
  const auto& heard = rig.bus.Heard();
  auto firstY010 = std::find_if(heard.begin(), heard.end(), [](const sim::BusFrame& f) {
    return f.address == 0x010 && f.message == std::vector<uint8_t>{'Y'};
  });
  ASSERT_NE(firstY010, heard.end());
  std::vector<sim::BusFrame> before(heard.begin(), firstY010);
  ASSERT_GE(before.size(), 7u);
  const auto tail = std::vector<sim::BusFrame>(before.end() - 7, before.end());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tail[i].address, sim::kBusBroadcast);
    EXPECT_EQ(tail[i].message, std::vector<uint8_t>{0xF4});
  }
  for (int i = 2; i < 7; ++i) {
    EXPECT_EQ(tail[i].address, 0x010);
    EXPECT_EQ(tail[i].message, std::vector<uint8_t>{0xA4});
  }
  // The ones found in ISP mode were identified before the restarts.
  const auto firstF4 = std::find_if(heard.begin(), heard.end(), [](const sim::BusFrame& f) {
    return f.message == std::vector<uint8_t>{0xF4};
  });
  for (uint16_t early : {0x003, 0x200}) {
    const auto y = std::find_if(heard.begin(), heard.end(), [early](const sim::BusFrame& f) {
      return f.address == early && f.message == std::vector<uint8_t>{'Y'};
    });
    EXPECT_LT(y - heard.begin(), firstF4 - heard.begin()) << early;
  }
}

TEST(ExpanderDiscovery, TwoExpandersOnOneAddressAreAConflictThatCannotBeChosen) {
  // Same type and version: only their identify answers' data bytes differ.
  BusRig rig({Expander(0x020, 195, "1.02", 1), Expander(0x020, 195, "1.02", 2), Expander(0x021)});
  rig.op.ExpectExpanders(AcceptAsShown);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);

  ASSERT_FALSE(rig.state.StopRequest);
  EXPECT_GT(rig.bus.Collisions(), 0u);
  EXPECT_EQ(rig.state.ExpanderTable[0x020].typeOrState, kExpanderConflict);
  const ExpanderChoiceLine* conflict = rig.Line(0x020);
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->text, "0x0020 (" + std::string(kLabel195).substr(0, 0) + std::string(kConflictText))
      << conflict->text;
  EXPECT_FALSE(conflict->enabled);
  EXPECT_FALSE(conflict->checked);
  const ExpanderChoiceLine* fine = rig.Line(0x021);
  ASSERT_NE(fine, nullptr);
  EXPECT_TRUE(fine->enabled);
  EXPECT_TRUE(fine->checked);
  EXPECT_EQ(rig.state.ExpanderCount, 1);
}

TEST(ExpanderDiscovery, OnlyConflictsAndUnknownTypesAreAcceptedAtOnce) {
  BusRig rig({Expander(0x040, 195, "1.02", 1), Expander(0x040, 195, "1.02", 2), Expander(0x041, 12)});
  rig.op.ExpectExpanders(AcceptAsShown);  // once: nothing could be checked
  DiscoverExpanders(*rig.link, rig.op, rig.packages);

  ASSERT_FALSE(rig.state.StopRequest);
  EXPECT_EQ(rig.state.ExpanderCount, 0);
  const ExpanderChoiceLine* unknown = rig.Line(0x041);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->text, "0x0041 (UNKNOWN TYPE 12)");
  EXPECT_FALSE(unknown->enabled);
  EXPECT_FALSE(unknown->checked);
}

TEST(ExpanderDiscovery, NothingCheckedShowsTheListAgain) {
  BusRig rig({Expander(0x001)});
  int shown = 0;
  const auto uncheckAll = [&shown](std::vector<ExpanderChoiceLine>& lines) {
    ++shown;
    for (auto& line : lines) line.checked = false;
    return true;
  };
  rig.op.ExpectExpanders(uncheckAll);
  rig.op.ExpectExpanders([&shown](std::vector<ExpanderChoiceLine>& lines) {
    ++shown;
    lines[0].checked = true;
    return true;
  });
  DiscoverExpanders(*rig.link, rig.op, rig.packages);
  EXPECT_EQ(shown, 2);
  ASSERT_NE(rig.Line(0x001), nullptr);
  EXPECT_TRUE(rig.Line(0x001)->checked);
}

TEST(ExpanderDiscovery, CancelStops) {
  BusRig rig({Expander(0x001)});
  rig.op.ExpectExpanders([](std::vector<ExpanderChoiceLine>&) { return false; });
  DiscoverExpanders(*rig.link, rig.op, rig.packages);
  EXPECT_TRUE(rig.state.StopRequest);
  EXPECT_TRUE(rig.state.ExpanderChoice.empty());
}

TEST(ExpanderDiscovery, AnEmptyBusIsAnOperatorStop) {
  BusRig rig({});
  rig.op.Expect("No expander was found.", Answer::Ok, 0);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);
  EXPECT_TRUE(rig.state.StopRequest);
  EXPECT_TRUE(rig.state.UserStop);
}

TEST(ExpanderDiscovery, AnAutomaticRunTakesThePreselectionWithoutAsking) {
  BusRig rig({Expander(0x001, 195, "1.02"), Expander(0x002, 195, "1.09", 2, "2019-01-01")});
  rig.packages.CaptionList = {std::string(kLabel195) + " v1.05 2018-09-01 TEST"};
  rig.state.AutoMode = true;
  DiscoverExpanders(*rig.link, rig.op, rig.packages);  // the script expects no dialog
  ASSERT_FALSE(rig.state.StopRequest);
  ASSERT_NE(rig.Line(0x001), nullptr);
  ASSERT_NE(rig.Line(0x002), nullptr);
  EXPECT_TRUE(rig.Line(0x001)->checked);   // older than the package
  EXPECT_FALSE(rig.Line(0x002)->checked);  // newer: left alone
  EXPECT_TRUE(rig.Line(0x002)->enabled);
}

TEST(ExpanderDiscovery, AnUnreadableIdentityBlockIsListedWithQuestionMarksAndChecked) {
  sim::BusExpanderOptions mute = Expander(0x030);
  mute.identityUnreadable = true;
  BusRig rig({mute});
  rig.op.ExpectExpanders(AcceptAsShown);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);
  const ExpanderChoiceLine* line = rig.Line(0x030);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text.ends_with("):  ???")) << line->text;
  EXPECT_TRUE(line->checked);
  EXPECT_TRUE(line->enabled);
}

// Stop pressed at a moment of the run ends it at once, whatever it was doing.
class StopDuringDiscovery : public ::testing::TestWithParam<uint64_t> {};

TEST_P(StopDuringDiscovery, EndsWithinOneWait) {
  BusRig rig({Expander(0x001), Expander(0x002), Expander(0x300)});
  const uint64_t stopMs = GetParam();
  rig.PressStopAt(stopMs);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);  // no dialog may come
  EXPECT_TRUE(rig.state.StopRequest);
  EXPECT_TRUE(rig.state.ExpanderChoice.empty());
  // A probe waits 80 ms, a drain slice 100 ms, an answer 300 ms.
  EXPECT_LT(rig.clock.NowUs() / 1000, stopMs + 400) << "stopped at " << stopMs;
}

// During the first search, during the entry broadcasts, during identification.
INSTANTIATE_TEST_SUITE_P(Moments, StopDuringDiscovery, ::testing::Values(500, 4000, 10300));

TEST(ExpanderDiscovery, SixtyFourExpandersAreAllFoundAndIdentified) {
  std::vector<sim::BusExpanderOptions> expanders;
  for (uint16_t i = 0; i < 64; ++i) expanders.push_back(Expander(static_cast<uint16_t>(i * 16 + 3)));
  BusRig rig(std::move(expanders));
  rig.op.ExpectExpanders(AcceptAsShown);
  DiscoverExpanders(*rig.link, rig.op, rig.packages);
  ASSERT_FALSE(rig.state.StopRequest);
  ASSERT_EQ(rig.state.ExpanderChoice.size(), 64u);
  for (const ExpanderChoiceLine& line : rig.state.ExpanderChoice) {
    EXPECT_EQ(line.busAddress % 16, 3);
    EXPECT_TRUE(line.enabled);
  }
  EXPECT_EQ(rig.state.ExpanderCount, 64);
}

}  // namespace
}  // namespace isp::test

namespace isp::test {
namespace {

// A probe waits 80 ms for its answer. On a silent bus the first
// round's two halves get three probes each and every later round is skipped:
// six probes, 480 ms, and only the probes' own time on the wire beyond that.
TEST(ExpanderSearchTiming, SixProbesOnASilentBusTakeFourHundredEightyMilliseconds) {
  BusRig rig({});
  std::vector<ExpanderRecord> table(kExpanderAddressCount);
  const uint64_t startUs = rig.clock.NowUs();
  const uint32_t probes = SearchBus(*rig.link, "Expanders identification 1/2", table, kProbeNormalMode);
  const uint64_t tookUs = rig.clock.NowUs() - startUs;
  EXPECT_EQ(probes, 6u);
  // "While it is 200 or more": the countdown from 280 ends at 199, so a probe
  // takes 80 ms and the millisecond that counts it past its bound.
  EXPECT_GE(tookUs, 6u * 80'000u);
  EXPECT_LE(tookUs, 6u * 81'000u) << "a probe took " << tookUs / 6 / 1000.0 << " ms";
}

}  // namespace
}  // namespace isp::test
