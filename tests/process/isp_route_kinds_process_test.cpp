// SPDX-License-Identifier: GPL-2.0-or-later
// One device of every kind of way into ISP mode, updated by `isp 1 AUTO`
// over a real pseudo-terminal: the programs' own timing, port handling and
// rate changes, not the virtual-time rig's. What the device counted shows the
// route was taken as its kind demands.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "process/isp_cycle_fixture.h"

namespace isp::test {
namespace {

// What the device must have counted at least (isp-devsim's summary names).
using CounterFloor = std::pair<std::string, long>;

struct RouteKind {
  const char* name;
  int type;
  std::vector<std::string> deviceOptions;  // isp-devsim options beyond the type's own device
  std::vector<CounterFloor> counted;
  const char* alsoSays;  // a further line of the run, or empty
};

// A device that finished its update alone and was met again tells the new version.
constexpr const char* kMetAgainWithNewVersion = "Program version in hardware ... 1.12";
// A short operator's start keeps the run short; the tool waits for the boot loader anyway.
constexpr const char* kOperatorStartMs = "300";

const std::vector<RouteKind>& Kinds() {
  static const std::vector<RouteKind> kinds = {
      {"KeyAndWordPanel", 1, {}, {}, ""},
      // The program listens on its second line only: the tool must go on to 19200.
      {"KeyedOverRates", 49, {"--listen-attempt", "2"}, {}, ""},
      {"Tester", 17, {}, {}, ""},
      // Not at the first address: the tool must search the bus.
      {"AddressCardSearched", 14, {"--card-address", "2"}, {{"card answers", 1}}, ""},
      {"MessageThenAnnouncementFinishedAlone",
       26,
       {},
       {{"announcements", 2}, {"updates finished alone", 1}},
       kMetAgainWithNewVersion},
      {"BurstThenAnnouncement", 76, {}, {{"announcements", 1}}, ""},
      {"HexLines", 24, {}, {{"link frames", 1}}, ""},
      {"XnRelay", 94, {}, {{"link frames", 1}, {"announcements", 1}}, ""},
      {"UsbReenumeration", 96, {}, {{"port away", 1}}, ""},
      {"OperatorStarted", 2, {"--service-start-ms", kOperatorStartMs}, {}, ""},
      // The third speed step only: the tool must step through the first two.
      {"SpeedSteps", 254, {"--listen-attempt", "3"}, {}, ""},
      // The fast message at 115200 only, after the slow one went unanswered;
      // a memory-write device as well, met again after it finished alone.
      {"EntryMessageAttempts",
       140,
       {"--listen-attempt", "2"},
       {{"updates finished alone", 1}},
       kMetAgainWithNewVersion},
  };
  return kinds;
}

void PrintTo(const RouteKind& kind, std::ostream* os) { *os << kind.name << " (type " << kind.type << ")"; }

std::string KindName(const ::testing::TestParamInfo<RouteKind>& info) { return info.param.name; }

constexpr int kRunSeconds = 60;

class IspRouteKinds : public IspCycleProcess, public ::testing::WithParamInterface<RouteKind> {};

TEST_P(IspRouteKinds, AutoUpdatesOverAPseudoTerminal) {
  const RouteKind& kind = GetParam();
  const std::string isp = PackedIsp({Package("new", kind.type, "1.12", 'N')});
  SimulatedDevice device(Device(kind.type, Package("old", kind.type, "1.10", 'O'), kind.deviceOptions),
                         File("devsim.log"));
  ASSERT_TRUE(device.Ready());

  const ProcessResult result = Isp(isp, "1 AUTO", kRunSeconds);
  const std::string summary = device.Stop();
  const std::string report = result.out + "device: " + summary;

  EXPECT_EQ(result.status, 6) << report;
  EXPECT_EQ(LastLine(result.out), "exit code 6") << report;
  EXPECT_NE(result.out.find("program successfully updated"), std::string::npos) << report;
  if (*kind.alsoSays != '\0') {
    EXPECT_NE(result.out.find(kind.alsoSays), std::string::npos) << report;
  }

  // Entered from its program, the whole new image written.
  std::vector<CounterFloor> counted = {{"entries", 1}, {"pages written", kB50Pages}};
  counted.insert(counted.end(), kind.counted.begin(), kind.counted.end());
  const auto counters = SummaryCounters(summary);
  for (const auto& [name, floor] : counted) {
    const auto it = counters.find(name);
    ASSERT_NE(it, counters.end()) << "no counter \"" << name << "\"\n" << report;
    EXPECT_GE(it->second, floor) << name << "\n" << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Route, IspRouteKinds, ::testing::ValuesIn(Kinds()), KindName);

}  // namespace
}  // namespace isp::test
