// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A whole programming cycle in virtual time against devices on the simulated
// USB bus: the tool with its HID link, a package set in a stand-in
// executable, and no serial device behind COM1.

#include <memory>
#include <string>
#include <vector>

#include "cycle/program_command.h"
#include "hid/hid_link.h"
#include "host/plain_controls.h"
#include "link/link.h"
#include "sim/sim_hid_bus.h"
#include "sim/sim_hid_device.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"
#include "support/cycle_rig.h"

namespace isp::test {

// Nothing on the serial line: a USB device type never opens it.
struct NoLineDevice : sim::LineDevice {
  void Attach(sim::DeviceLine&) override {}
  void OnByte(uint8_t) override {}
};

// The USB device type whose package carries its own page count.
inline constexpr uint16_t kCountedType = 159;

struct HidCycleRig {
  // `atStart`: what the operator is shown while the packages load.
  explicit HidCycleRig(const std::vector<std::vector<uint8_t>>& packages,
                       std::function<void(ScriptedOperator&)> atStart = {},
                       std::vector<std::string> args = {"1", "AUTO"})
      : exePath(dir.File("isp")),
        bus(clock),
        port(clock, nothing),
        host(clock, sim::SimHostOptions{0, 7}),
        ctx(BuiltInSharedValues(), op, controls, PackageSources{exePath, args, {}}),
        link(ctx.state, host, port, op, status, BuiltInSharedValues(), ctx.packageSet),
        hid(bus, link, ctx.state, BuiltInSharedValues(), ctx.packageSet, status, controls),
        tool{ctx, link, host, status, permission, &hid} {
    std::vector<std::vector<uint8_t>> containers;
    for (const auto& data : packages) containers.push_back(Seal(data));
    WriteExecutable(exePath, containers);
    if (atStart) atStart(op);
    OpenFirstPackage(ctx);
  }

  // A device of `type` as it leaves the factory, holding `program`.
  // `known`: packages whose identity it reports once it holds their pages
  // (families that keep the identity block beside the pages).
  sim::SimHidDevice& AddDevice(uint16_t type, Family family, std::vector<uint8_t> program,
                               std::function<void(sim::SimHidOptions&)> adjust = {},
                               std::vector<std::vector<uint8_t>> known = {}) {
    sim::DeviceOptions boot;
    boot.deviceType = type;
    boot.family = family;
    boot.program = std::move(program);
    boot.knownPackages = std::move(known);
    // The processor behind the module says "W", its version and its type.
    if (type == 100) boot.idReply = sim::IdReplyForm::W;
    // Its program ends in a header page that counts the pages before it.
    boot.pageCountHeader = type == kCountedType;
    sim::SimHidOptions options = HidOptionsForType(type);
    // The program behind a module enters its boot loader on its entry key alone.
    if (options.programBehind) boot.entry = sim::EntryMode::BareKey;
    options.serial = "S" + std::to_string(devices.size() + 1);
    if (adjust) adjust(options);
    devices.push_back(std::make_unique<sim::SimHidDevice>(bus, options, boot));
    return *devices.back();
  }

  // A USB module of `type` with a processor of `processorType` behind it.
  sim::SimHidDevice& AddModuleWithProcessor(uint16_t type, std::vector<uint8_t> program,
                                            uint16_t processorType, std::vector<uint8_t> processorProgram) {
    sim::DeviceOptions module;
    module.deviceType = type;
    module.family = Family::R960;
    module.program = std::move(program);
    sim::DeviceOptions processor;
    processor.deviceType = processorType;
    processor.family = Family::R960;
    processor.program = std::move(processorProgram);
    processor.idReply = sim::IdReplyForm::W;
    sim::SimHidOptions options = HidOptionsForType(type);
    devices.push_back(std::make_unique<sim::SimHidDevice>(bus, options, module, &processor));
    return *devices.back();
  }

  static sim::SimHidOptions HidOptionsForType(uint16_t type);

  void RunAutomatic() {
    ctx.state.AutoMode = true;
    IprogramClick(tool);
  }
  void RunInteractive() { IprogramClick(tool); }

  bool HasLine(std::string_view text, std::string_view result = {}) const { return status.HasLine(text, result); }
  std::string Transcript() const { return status.Transcript(); }

  TempDir dir;
  std::string exePath;
  sim::SimClock clock;
  sim::SimHidBus bus;
  NoLineDevice nothing;
  sim::SimSerialDevice port;
  sim::SimHost host;
  ScriptedOperator op;
  PlainControls controls;
  RecordingStatus status;
  ScriptedPermission permission;
  IspContext ctx;
  Link link;
  HidLink hid;
  Tool tool;
  std::vector<std::unique_ptr<sim::SimHidDevice>> devices;
};

}  // namespace isp::test

namespace isp::test {

// The USB side of a device of `type` as it leaves the factory.
inline sim::SimHidOptions HidCycleRig::HidOptionsForType(uint16_t type) {
  const SharedValues& values = BuiltInSharedValues();
  auto entry = [&values](uint16_t t) -> const EntryValues& {
    static const EntryValues kNone;
    auto it = values.entry.find(t);
    return it == values.entry.end() ? kNone : it->second;
  };
  sim::SimHidOptions options;
  options.vendorId = values.hidVendorId;
  options.productId = type == 100 ? 105 : type;
  options.framed = type != 138 && type != 159;
  options.outputReportLength = options.framed ? 64 : 133;
  // Devices that finish their update by themselves are met again in their boot loader.
  if (TraitsFor(type).Has(kReruns)) options.afterRestart = sim::HidMode::BootLoader;
  switch (type) {
    case 105:
    case 262:
      options.start = sim::HidMode::Program;
      options.ispRequest = entry(type).ispRequest;
      break;
    case 141:
      options.start = sim::HidMode::Program;
      options.ispRequest = entry(87).entryMessage;
      break;
    case 142:
      options.start = sim::HidMode::Program;
      options.ispRequest = entry(98).entryMessage;
      break;
    case 100:
      options.behindModule = true;
      break;
    case 131:
    case 144:
    case 154:
      // The module runs its program until asked for ISP mode; then the
      // processor behind it runs its program until given its entry key.
      options.module = true;
      options.start = sim::HidMode::Program;
      options.ispRequest = entry(130).entryMessage;
      options.programBehind = true;
      break;
    default: break;
  }
  return options;
}

}  // namespace isp::test
