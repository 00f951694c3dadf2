// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A whole programming cycle in virtual time: the tool (context, link, the
// scripted operator, the status panel as lines) with a package set in a
// stand-in executable, against one simulated device on COM1.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cycle/program_command.h"
#include "host/plain_controls.h"
#include "link/link.h"
#include "net/permission.h"
#include "packages/package_loader.h"
#include "sim/device_factory.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "support/first_package.h"
#include "support/package_files.h"
#include "support/recording_status.h"
#include "support/scripted_operator.h"

namespace isp::test {

// The flash holds the program area of `data`, the package image of `family`.
inline bool FlashHolds(const sim::SimulatedDevice& device, const std::vector<uint8_t>& data, Family family) {
  const FamilyInfo& info = GetFamilyInfo(family);
  for (uint32_t page = device.Flash().FirstProgramPage(); page < info.writeCount; ++page) {
    const auto flash = device.Flash().Page(page);
    if (!std::equal(flash.begin(), flash.end(), data.begin() + page * kPageSize)) return false;
  }
  return true;
}

// Answers the permission service's questions as a test says, or hands them to
// a real exchange (`forward`).
struct ScriptedPermission : PermissionService {
  bool AskPermission() override {
    ++permissionAsked;
    return forward != nullptr ? forward->AskPermission() : grant;
  }
  bool AskRelease(std::string_view device, std::string_view package, bool useEndpointFile) override {
    ++releaseAsked;
    return forward != nullptr ? forward->AskRelease(device, package, useEndpointFile) : grant;
  }
  bool grant = false;
  PermissionService* forward = nullptr;
  int permissionAsked = 0;
  int releaseAsked = 0;
};

struct CycleRig {
  // `packages`: package data, one container each, in order.
  CycleRig(const sim::DeviceOptions& device, const std::vector<std::vector<uint8_t>>& packages,
           std::vector<std::string> args = {"1", "AUTO"}, std::string markerPath = {})
      : CycleRig(sim::MakeSimulatedDevice(device), nullptr, packages, std::move(args), std::move(markerPath)) {}

  // Something else than a device at the far end of the line (noise, an echo).
  CycleRig(std::unique_ptr<sim::LineDevice> farEnd, const std::vector<std::vector<uint8_t>>& packages)
      : CycleRig(nullptr, std::move(farEnd), packages, {"1", "AUTO"}, {}) {}

 private:
  CycleRig(std::unique_ptr<sim::SimulatedDevice> device, std::unique_ptr<sim::LineDevice> farEnd,
           const std::vector<std::vector<uint8_t>>& packages, std::vector<std::string> args,
           std::string markerPath)
      : exePath(dir.File("isp")),
        device_(std::move(device)),
        farEnd_(std::move(farEnd)),
        port(std::make_unique<sim::SimSerialDevice>(
            clock, device_ ? static_cast<sim::LineDevice&>(*device_) : *farEnd_)),
        host(clock, sim::SimHostOptions{0, 7}),
        ctx(BuiltInSharedValues(), op, controls, PackageSources{exePath, args, std::move(markerPath)}),
        link(ctx.state, host, *port, op, status, BuiltInSharedValues(), ctx.packageSet),
        tool{ctx, link, host, status, permission} {
    std::vector<std::vector<uint8_t>> containers;
    for (const auto& data : packages) containers.push_back(Seal(data));
    WriteExecutable(exePath, containers);
    OpenFirstPackage(ctx);
  }

 public:

  // The command line's automatic run on COM1.
  // AUTO; FULLAUTO and the DEFAULT forms are set on the state beforehand.
  void RunAutomatic() {
    ctx.state.AutoMode = true;
    link.SelectPort("COM1");
    IprogramClick(tool);
  }

  // The operator presses Program; expect the port dialog first when no port is chosen.
  void RunInteractive() { IprogramClick(tool); }

  // The port vanishes at `fromUs` and is back at `untilUs` (virtual time), as
  // when a USB serial device re-enumerates or the cable is pulled; the tool's
  // open port stays dead until it is reopened. A re-enumerating device does
  // this by itself; `PortComesBackAs` names the port anew when it is back.
  void PortAwayBetween(uint64_t fromUs, uint64_t untilUs) {
    port->Wire().UnplugAt(fromUs);
    port->Wire().ReplugAt(untilUs);
  }
  void PortComesBackAs(std::string name) { port->Wire().ComeBackAs(std::move(name)); }

  // The operator presses Stop `ms` into the run; `stopPressedAtUs` then tells when.
  void PressStopAt(uint64_t ms) {
    host.At(ms, [this] {
      ctx.state.Countdown = 0;
      ctx.state.StopRequest = true;
      ctx.state.UserStop = true;
      stopPressedAtUs = clock.NowUs();
    });
  }

  const sim::SimulatedDevice& Device() const { return *device_; }
  sim::SimulatedDevice& MutableDevice() { return *device_; }
  int ResultClass() const { return ExitResultClass(ctx.state.ExitCode); }

  // Whether a status line reads `text` with the result `result` (any result when empty).
  bool HasLine(std::string_view text, std::string_view result = {}) const { return status.HasLine(text, result); }
  std::string Transcript() const { return status.Transcript(); }

  TempDir dir;
  std::string exePath;
  sim::SimClock clock;
  std::unique_ptr<sim::SimulatedDevice> device_;
  std::unique_ptr<sim::LineDevice> farEnd_;
  std::unique_ptr<sim::SimSerialDevice> port;
  sim::SimHost host;
  ScriptedOperator op;
  PlainControls controls;
  RecordingStatus status;
  ScriptedPermission permission;
  IspContext ctx;
  Link link;
  Tool tool;
  std::optional<uint64_t> stopPressedAtUs;
};

}  // namespace isp::test
