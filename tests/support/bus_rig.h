// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool's link to an RS-485 bus of simulated expanders under virtual time:
// the bus, the wire, the virtual-time host, and the link opened at 38400 with
// an expander device type, so every frame goes out in the bus framing.

#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "sim/bus_line.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "state/cycle_state.h"
#include "support/package_files.h"
#include "support/recording_status.h"
#include "support/scripted_operator.h"

namespace isp::test {

inline constexpr Family kExpanderFamily = Family::R960;

// An expander of `type` running version `version` at `address`; `seed` draws
// its identify answer's data bytes.
inline sim::BusExpanderOptions Expander(uint16_t address, uint16_t type = 195,
                                        std::string version = "1.02", uint64_t seed = 1,
                                        std::string date = "2018-05-14") {
  return sim::ExpanderAt(address, type, kExpanderFamily,
                         MakePackageData(kExpanderFamily, Kind3(type, std::move(version), std::move(date)),
                                         static_cast<uint32_t>(seed)),
                         seed + address);
}

struct BusRig {
  explicit BusRig(std::vector<sim::BusExpanderOptions> expanders, uint64_t seed = 1)
      : bus(sim::BusOptions{std::move(expanders), 1000, seed}),
        port(std::make_unique<sim::SimSerialDevice>(clock, bus)),
        host(clock, sim::SimHostOptions{0, 7}),
        link(std::make_unique<Link>(state, host, *port, op, status, BuiltInSharedValues(), packages)) {
    state.DeviceType = 195;
    state.ProcessorFamily = kExpanderFamily;
    link->SelectPort("COM1");
    link->RSinit(kBaud38400, 'N');
  }
  ~BusRig() { link.reset(); }

  // The operator presses Stop `ms` into the run.
  void PressStopAt(uint64_t ms) {
    host.At(ms, [this] {
      state.Countdown = 0;
      state.StopRequest = true;
      state.UserStop = true;
    });
  }

  // The check list line of `address`, if there is one.
  const ExpanderChoiceLine* Line(uint16_t address) const {
    for (const ExpanderChoiceLine& line : state.ExpanderChoice) {
      if (line.busAddress == address) return &line;
    }
    return nullptr;
  }

  sim::SimClock clock;
  sim::ExpanderBus bus;
  std::unique_ptr<sim::SimSerialDevice> port;
  sim::SimHost host;
  CycleState state;
  ScriptedOperator op;
  RecordingStatus status;
  PackageSet packages;
  std::unique_ptr<Link> link;
};

}  // namespace isp::test
