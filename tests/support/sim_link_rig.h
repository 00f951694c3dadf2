// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A link to one simulated device under virtual time: the device model, the
// wire with byte timing, the virtual-time host and the tool's link on top.

#include <memory>

#include "link/link.h"
#include "packages/program_image.h"
#include "sim/device_factory.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "state/cycle_state.h"
#include "support/recording_status.h"
#include "support/scripted_operator.h"

namespace isp::test {

struct SimLinkRig {
  explicit SimLinkRig(const sim::DeviceOptions& options, uint16_t deviceType, Family family)
      : device(sim::MakeSimulatedDevice(options)),
        port(std::make_unique<sim::SimSerialDevice>(clock, *device)),
        host(clock, sim::SimHostOptions{0, 7}),
        link(std::make_unique<Link>(state, host, *port, op, status, BuiltInSharedValues(), packages)) {
    state.DeviceType = deviceType;
    state.ProcessorFamily = family;
    state.PassRandom = 0x12345678;
    link->SelectPort("COM1");
  }
  ~SimLinkRig() { link.reset(); }

  const sim::SimulatedDevice& Device() const { return *device; }

  sim::SimClock clock;
  std::unique_ptr<sim::SimulatedDevice> device;
  std::unique_ptr<sim::SimSerialDevice> port;
  sim::SimHost host;
  CycleState state;
  ScriptedOperator op;
  RecordingStatus status;
  PackageSet packages;
  std::unique_ptr<Link> link;
};

}  // namespace isp::test
