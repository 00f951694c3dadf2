// SPDX-License-Identifier: GPL-2.0-or-later
// A full update over a real pseudo-terminal in real time: the tool's whole
// Program command (entry, identification, compare, erase, blank check, every
// page written and verified, restart) against a simulated P16256 device that
// spends real byte time at 115200 bit/s.
//
//   isp-update-bench [family]   prints the wire time of every byte exchanged,
//                               the wall time, their ratio, and the tool
//                               thread's CPU time as a share of the wall time
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "cycle/program_command.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "host/plain_controls.h"
#include "packages/package_loader.h"
#include "sim/device_factory.h"
#include "sim/pty_front_end.h"
#include "bench_tool.h"
#include "quiet_seams.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

using bench::QuietOperator;
using bench::QuietStatus;

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Family> family = FamilyForName(argc > 1 ? argv[1] : "P16256");
  if (!family) {
    std::fprintf(stderr, "usage: isp-update-bench [family]\n");
    return 2;
  }
  const SharedValues& values = BuiltInSharedValues();

  // The tool carries version 1.02; the device holds 1.01.
  const bench::ToolFile toolFile =
      bench::WriteToolCarrying(bench::PackageData(*family, 117, "1.02", 1), "isp-update-bench");
  const std::string& folder = toolFile.folder;
  const std::string& exe = toolFile.path;

  sim::DeviceOptions options;
  options.deviceType = 117;
  options.family = *family;
  options.program = bench::PackageData(*family, 117, "1.01", 2);
  options.bootLoaderSettings = {115200, Parity::None};
  auto device = sim::MakeSimulatedDevice(options);
  sim::PtyFrontEnd frontEnd(*device, sim::PtyFrontEndOptions{folder, "COM1", 0});
  std::thread runner([&] { frontEnd.Run(); });

  LinuxHost host;
  LinuxSerialDevice serial(folder);
  host.WatchPort(&serial);
  QuietOperator op;
  PlainControls controls;
  QuietStatus status;
  IspContext ctx(values, op, controls, PackageSources{exe, {"1", "AUTO"}, ""});
  Link link(ctx.state, host, serial, op, status, values, ctx.packageSet);
  RefusingPermissionService permission;
  Tool tool{ctx, link, host, status, permission};
  ResetForProgramStart(ctx.state);
  PackageContext loading = ctx.Packages();
  ReadFiles(loading);
  ctx.state.PackageIndex = 1;
  OpenFile(loading);
  ctx.state.AutoMode = true;
  link.SelectPort("COM1");

  const uint64_t heardBefore = frontEnd.BytesHeard();
  const uint32_t sentBefore = device->Counters().bytesSent;
  const double cpuBefore = bench::ThreadCpuSeconds();
  const auto start = Clock::now();
  IprogramClick(tool);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = bench::ThreadCpuSeconds() - cpuBefore;
  frontEnd.Stop();
  runner.join();

  const uint64_t bytes = (frontEnd.BytesHeard() - heardBefore) + (device->Counters().bytesSent - sentBefore);
  const double wire = static_cast<double>(bytes) * 10.0 / 115200.0;
  std::printf("update of a %s package: exit code %d, %llu bytes on the wire, wire time %.3f s, wall %.3f s, "
              "ratio %.3f, tool CPU %.3f s = %.2f %% of wall\n",
              std::string(GetFamilyInfo(*family).name).c_str(), ctx.state.ExitCode,
              static_cast<unsigned long long>(bytes), wire, wall, wall / wire, cpu, 100.0 * cpu / wall);
  std::filesystem::remove_all(folder);
  return ExitResultClass(ctx.state.ExitCode) == kExitUpdated ? 0 : 1;
}
