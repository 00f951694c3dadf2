// SPDX-License-Identifier: GPL-2.0-or-later
// The bus search against simulated buses of 1, 8, 64 and 512 expanders at
// seeded random addresses, in virtual time: probes sent and virtual time of
// the normal-mode search, and the virtual and wall time of the whole
// discovery (search, entry, second search, identification), against the
// 1024 probes (at least 1024 x 80 ms) of a plain scan.
//
//   isp-bus-bench [N...]     default: 1 8 64 512
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "link/link.h"
#include "pack/package_builder.h"
#include "procedures/expander_discovery.h"
#include "quiet_seams.h"
#include "sim/bus_line.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

constexpr Family kFamily = Family::R960;
constexpr uint16_t kType = 195;
constexpr uint32_t kProbeMs = 80;
constexpr uint64_t kVirtualLimitUs = 24ull * 3600 * 1'000'000;

std::vector<uint8_t> Program() {
  const FamilyInfo& info = GetFamilyInfo(kFamily);
  std::vector<uint8_t> raw(pack::RawImageSize(info), 0x5A);
  IdentityFields identity;
  identity.kind = 3;
  identity.deviceType = kType;
  identity.version = "1.02";
  identity.date = "2018-05-14";
  identity.description = "BENCH";
  pack::BuildRequest request{kFamily, raw, false, identity, BuiltInSharedValues().pageValueSeed};
  return pack::BuildPackageData(request).data;
}

struct Figures {
  uint32_t probes = 0;
  double searchSeconds = 0;
  double discoverySeconds = 0;
  double wallSeconds = 0;
  std::size_t found = 0;
};

Figures Run(std::size_t count, const std::vector<uint8_t>& program) {
  std::mt19937 dice(static_cast<uint32_t>(count));
  std::set<uint16_t> addresses;
  while (addresses.size() < count) addresses.insert(static_cast<uint16_t>(dice() % 1024));
  std::vector<sim::BusExpanderOptions> expanders;
  for (uint16_t a : addresses) expanders.push_back(sim::ExpanderAt(a, kType, kFamily, program, a + 1));

  // A big bus takes hours of virtual time; the tests' ten minutes are not enough.
  sim::SimClockOptions clockOptions;
  clockOptions.timeLimitUs = kVirtualLimitUs;
  sim::SimClock clock(clockOptions);
  sim::ExpanderBus bus(sim::BusOptions{std::move(expanders), 1000, 1});
  sim::SimSerialDevice port(clock, bus);
  sim::SimHost host(clock, sim::SimHostOptions{0, 7});
  CycleState state;
  bench::QuietOperator op;
  bench::QuietStatus status;
  PackageSet packages;
  Link link(state, host, port, op, status, BuiltInSharedValues(), packages);
  state.DeviceType = kType;
  state.AutoMode = true;
  link.SelectPort("COM1");
  link.RSinit(kBaud38400, 'N');

  Figures f;
  const auto wallStart = Clock::now();
  // The normal-mode search alone, then the whole procedure on a fresh start.
  std::vector<ExpanderRecord> table(kExpanderAddressCount);
  state.BusAddress = kAllExpanders;
  const uint64_t searchStart = clock.NowUs();
  f.probes = SearchBus(link, "search", table, kProbeNormalMode);
  f.searchSeconds = static_cast<double>(clock.NowUs() - searchStart) / 1e6;
  const uint64_t discoveryStart = clock.NowUs();
  DiscoverExpanders(link, op, packages);
  f.discoverySeconds = static_cast<double>(clock.NowUs() - discoveryStart) / 1e6;
  f.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
  f.found = state.ExpanderChoice.size();
  if (f.found != count) std::fprintf(stderr, "isp-bus-bench: found %zu of %zu\n", f.found, count);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts = {1, 8, 64, 512};
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::vector<uint8_t> program = Program();
  std::printf("plain scan: 1024 probes, at least %.2f s\n", 1024.0 * kProbeMs / 1000);
  std::printf("%9s %7s %10s %12s %14s %9s\n", "expanders", "probes", "search s", "vs plain", "discovery s", "wall s");
  for (std::size_t n : counts) {
    const Figures f = Run(n, program);
    std::printf("%9zu %7u %10.2f %11.1f%% %14.2f %9.2f\n", n, f.probes, f.searchSeconds,
                100.0 * f.probes / 1024.0, f.discoverySeconds, f.wallSeconds);
  }
  return 0;
}
