// SPDX-License-Identifier: GPL-2.0-or-later
// A whole update over the simulated USB bus in real time: the tool's Program
// command against a framed USB device (its program, the request for the boot
// loader, re-enumeration, identification, compare, erase, blank check, every
// page written, restart) with the largest package family, where every report
// takes full-speed USB's 1 ms interrupt interval in real time: virtual time is
// spent as real time as it passes.
//
//   isp-hid-update-bench [family] [in-isp]
//       prints the reports exchanged, their floor (1 ms each), the wall time,
//       the ratio, and the thread's CPU time as a share of the wall time (tool
//       and simulated device together). The device runs its program at the
//       start, so the route's fixed waits count (the identification of a
//       device that does not answer yet, the pauses around its
//       re-enumeration); with "in-isp" it is already in its boot loader, which
//       leaves the reports and the link's own waits.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "bench_tool.h"
#include "cycle/program_command.h"
#include "hid/hid_link.h"
#include "host/plain_controls.h"
#include "packages/package_loader.h"
#include "quiet_seams.h"
#include "sim/sim_hid_bus.h"
#include "sim/sim_hid_device.h"
#include "sim/sim_host.h"
#include "sim/sim_serial_device.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kType = 141;         // framed, enters through its program
constexpr uint16_t kRequestOfType = 87;  // its request for the boot loader

// Virtual time, spent in real time: real time catches up with it whenever it moved.
struct Pacer {
  explicit Pacer(sim::SimClock& c) : clock(c), virtualStart(c.NowUs()), realStart(Clock::now()) {}
  void operator()() const {
    std::this_thread::sleep_until(realStart + std::chrono::microseconds(clock.NowUs() - virtualStart));
  }
  sim::SimClock& clock;
  uint64_t virtualStart;
  Clock::time_point realStart;
};

class PacedHost : public Host {
 public:
  PacedHost(sim::SimHost& host, const Pacer& pacer) : host_(host), pacer_(pacer) {}
  uint32_t TickCount() override { return host_.TickCount(); }
  void ProcessEvents() override { host_.ProcessEvents(); }
  void WaitForActivity(uint32_t maxMs) override {
    host_.WaitForActivity(maxMs);
    pacer_();
  }
  void Sleep(uint32_t ms) override {
    host_.Sleep(ms);
    pacer_();
  }
  uint32_t Random(uint32_t range) override { return host_.Random(range); }

 private:
  sim::SimHost& host_;
  const Pacer& pacer_;
};

struct NoLine : sim::LineDevice {
  void Attach(sim::DeviceLine&) override {}
  void OnByte(uint8_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Family> family = FamilyForName(argc > 1 ? argv[1] : "P16256");
  const bool inIsp = argc > 2 && std::string_view(argv[2]) == "in-isp";
  if (!family || (argc > 2 && !inIsp)) {
    std::fprintf(stderr, "usage: isp-hid-update-bench [family] [in-isp]\n");
    return 2;
  }
  const SharedValues& values = BuiltInSharedValues();
  // The tool carries version 1.02; the device holds 1.01.
  const bench::ToolFile toolFile =
      bench::WriteToolCarrying(bench::PackageData(*family, kType, "1.02", 1), "isp-hid-bench");
  const std::string& folder = toolFile.folder;
  const std::string& exe = toolFile.path;

  sim::SimClockOptions limits;
  limits.timeLimitUs = 60ull * 60 * 1'000'000;
  sim::SimClock clock(limits);
  sim::SimHidBus bus(clock);
  sim::DeviceOptions boot;
  boot.deviceType = kType;
  boot.family = *family;
  boot.program = bench::PackageData(*family, kType, "1.01", 2);
  sim::SimHidOptions usb;
  usb.vendorId = values.hidVendorId;
  usb.productId = kType;
  usb.start = inIsp ? sim::HidMode::BootLoader : sim::HidMode::Program;
  usb.ispRequest = values.entry.at(kRequestOfType).entryMessage;
  sim::SimHidDevice device(bus, usb, boot);

  NoLine nothing;
  sim::SimSerialDevice serial(clock, nothing);
  sim::SimHost simHost(clock);
  bench::QuietOperator op;
  PlainControls controls;
  bench::QuietStatus status;
  IspContext ctx(values, op, controls, PackageSources{exe, {"1", "AUTO"}, ""});
  ResetForProgramStart(ctx.state);
  PackageContext loading = ctx.Packages();
  ReadFiles(loading);
  ctx.state.PackageIndex = 1;
  OpenFile(loading);
  ctx.state.AutoMode = true;

  const Pacer pacer(clock);
  PacedHost host(simHost, pacer);
  bus.SetPacing([&pacer] { pacer(); });
  Link link(ctx.state, host, serial, op, status, values, ctx.packageSet);
  HidLink hid(bus, link, ctx.state, values, ctx.packageSet, status, controls);
  RefusingPermissionService permission;
  Tool tool{ctx, link, host, status, permission, &hid};

  const uint64_t virtualBefore = clock.NowUs();
  const double cpuBefore = bench::ThreadCpuSeconds();
  const auto start = Clock::now();
  IprogramClick(tool);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = bench::ThreadCpuSeconds() - cpuBefore;
  const double virtualSeconds = static_cast<double>(clock.NowUs() - virtualBefore) / 1e6;

  const uint64_t reports = bus.Counters().reportsWritten + bus.Counters().reportsRead;
  const double floor = static_cast<double>(reports) * sim::SimHidBus::kReportIntervalUs / 1e6;
  std::printf("USB update of a %s package%s: exit code %d, %llu reports (%llu out, %llu in), "
              "report floor %.3f s, virtual time %.3f s, wall %.3f s, ratio to the floor %.3f, "
              "CPU %.3f s = %.2f %% of wall\n",
              std::string(GetFamilyInfo(*family).name).c_str(), inIsp ? " (device in ISP mode)" : "",
              ctx.state.ExitCode,
              static_cast<unsigned long long>(reports),
              static_cast<unsigned long long>(bus.Counters().reportsWritten),
              static_cast<unsigned long long>(bus.Counters().reportsRead), floor, virtualSeconds, wall,
              wall / floor, cpu, 100.0 * cpu / wall);
  std::filesystem::remove_all(folder);
  return ExitResultClass(ctx.state.ExitCode) == kExitUpdated ? 0 : 1;
}
