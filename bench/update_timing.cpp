// A full update over a real pseudo-terminal in real time: the tool's whole
// Program command (entry, identification, compare, erase, blank check, every
// page written and verified, restart) against a simulated P16256 device that
// spends real byte time at 115200 bit/s.
//
//   isp-update-bench [family]   prints the wire time of every byte exchanged,
//                               the wall time, their ratio, and the tool
//                               thread's CPU time as a share of the wall time
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cycle/program_command.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "host/plain_controls.h"
#include "pack/executable_packer.h"
#include "pack/package_builder.h"
#include "packages/container.h"
#include "packages/package_loader.h"
#include "sim/device_factory.h"
#include "sim/pty_front_end.h"
#include "quiet_seams.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

using bench::QuietOperator;
using bench::QuietStatus;

std::vector<uint8_t> PackageData(Family family, const char* version, uint32_t seed) {
  const FamilyInfo& info = GetFamilyInfo(family);
  std::vector<uint8_t> raw(pack::RawImageSize(info));
  for (auto& b : raw) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  IdentityFields identity;
  identity.kind = 3;
  identity.deviceType = 117;
  identity.version = version;
  identity.date = "2026-12-01";
  identity.description = "BENCH";
  pack::BuildRequest request{family, raw, false, identity, BuiltInSharedValues().pageValueSeed};
  return pack::BuildPackageData(request).data;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Family> family = FamilyForName(argc > 1 ? argv[1] : "P16256");
  if (!family) {
    std::fprintf(stderr, "usage: isp-update-bench [family]\n");
    return 2;
  }
  const SharedValues& values = BuiltInSharedValues();
  char pattern[] = "/tmp/isp-update-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
  const std::string exe = folder + "/isp";

  // The tool carries version 1.02; the device holds 1.01.
  const std::vector<uint8_t> package = PackageData(*family, "1.02", 1);
  pack::AppendRequest append{std::vector<uint8_t>(4096, 0x90),
                             {SealContainer(package, {values.containerKeySeed, values.containerCheckSeed})},
                             {}};
  const pack::AppendResult appended = pack::AppendPackages(append, values);
  std::ofstream(exe, std::ios::binary).write(reinterpret_cast<const char*>(appended.bytes.data()),
                                             static_cast<std::streamsize>(appended.bytes.size()));

  sim::DeviceOptions options;
  options.deviceType = 117;
  options.family = *family;
  options.program = PackageData(*family, "1.01", 2);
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
  const double cpuBefore = ThreadCpuSeconds();
  const auto start = Clock::now();
  IprogramClick(tool);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuBefore;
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
