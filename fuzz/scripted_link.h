// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The link over a port that delivers a scripted line in virtual time, opened
// for one device type: what the receive targets drive.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/shared_values.h"
#include "fuzz/fuzz_support.h"
#include "devices/line_rates.h"
#include "link/link.h"
#include "packages/package_set.h"
#include "sim/sim_host.h"
#include "state/cycle_state.h"
#include "support/recording_status.h"

namespace isp::fuzz {

struct ScriptedLink {
  ScriptedLink(std::span<const uint8_t> line, std::size_t chunk, uint64_t gapUs, const SharedValues& values,
               uint16_t deviceType)
      : host(clock),
        port(clock, line, chunk, gapUs),
        lastArrivalUs((line.size() + chunk - 1) / chunk * gapUs),
        link(state, host, port, op, status, values, packages) {
    state.DeviceType = deviceType;
    if (!link.OpenPort("COM1", kBaud19200, 'N')) Trap("the scripted port did not open");
  }

  sim::SimClock clock;
  sim::SimHost host;
  ScriptedPort port;
  uint64_t lastArrivalUs;  // when the line's last chunk has arrived
  CycleState state;
  DecliningOperator op;
  test::RecordingStatus status;
  PackageSet packages;
  Link link;
};

}  // namespace isp::fuzz
