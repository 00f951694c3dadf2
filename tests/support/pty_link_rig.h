// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A link to one simulated device over a real pseudo-terminal in real time: the
// device runs behind the pseudo-terminal front end on its own thread, the tool
// uses the Linux serial driver through a COM1 alias.

#include <memory>
#include <thread>

#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "link/link.h"
#include "sim/device_factory.h"
#include "sim/pty_front_end.h"
#include "state/cycle_state.h"
#include "support/recording_status.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace isp::test {

struct PtyLinkRig {
  PtyLinkRig(const sim::DeviceOptions& options, uint16_t deviceType, Family family)
      : device(sim::MakeSimulatedDevice(options)),
        frontEnd(std::make_unique<sim::PtyFrontEnd>(
            *device, sim::PtyFrontEndOptions{dir.path(), "COM1", options.timing.turnaroundUs})),
        serial(dir.path()),
        link(std::make_unique<Link>(state, host, serial, op, status, BuiltInSharedValues(), packages)) {
    host.WatchPort(&serial);
    state.DeviceType = deviceType;
    state.ProcessorFamily = family;
    state.PassRandom = 0x2468ACE1;
    link->SelectPort("COM1");
    runner = std::thread([this] { frontEnd->Run(); });
  }
  ~PtyLinkRig() { StopDevice(); }

  // Ends the device's thread; afterwards the device may be inspected.
  void StopDevice() {
    if (!runner.joinable()) return;
    link->RSdone();
    frontEnd->Stop();
    runner.join();
  }

  TempDir dir;
  std::unique_ptr<sim::SimulatedDevice> device;
  std::unique_ptr<sim::PtyFrontEnd> frontEnd;
  LinuxHost host;
  LinuxSerialDevice serial;
  CycleState state;
  ScriptedOperator op;
  RecordingStatus status;
  PackageSet packages;
  std::unique_ptr<Link> link;
  std::thread runner;
};

}  // namespace isp::test
