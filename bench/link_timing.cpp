// SPDX-License-Identifier: GPL-2.0-or-later
// Link benchmarks over a real pseudo-terminal, in real time:
//   isp-link-bench silent   CPU time of 10 s spent waiting for a device that never answers
//   isp-link-bench compare  page compare of a P1920 package at 115200 bit/s against the
//                           wire time of the bytes exchanged
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "link/link.h"
#include "link/page_compare.h"
#include "pack/package_builder.h"
#include "sim/device_factory.h"
#include "sim/pty_front_end.h"
#include "quiet_seams.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

// User plus system time of the whole process, all threads included. In Compare that takes in the
// simulated device's thread as well as the tool's.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

using bench::QuietOperator;
using bench::QuietStatus;

// The tool's side: the Linux serial driver and host under the link, port COM1
// of the alias folder.
struct ToolSide {
  // Members are built in the order they are declared, not in the order of this list. The link is
  // handed references to the others, so it has to stay the last member: built after them and
  // destroyed before them.
  explicit ToolSide(const std::string& aliasFolder)
      : serial(aliasFolder), link(state, host, serial, op, status, BuiltInSharedValues(), packages) {
    host.WatchPort(&serial);
    link.SelectPort("COM1");
  }
  LinuxHost host;
  LinuxSerialDevice serial;
  CycleState state;
  QuietOperator op;
  QuietStatus status;
  PackageSet packages;
  Link link;
};

std::string TempFolder() {
  char pattern[] = "/tmp/isp-bench-XXXXXX";
  // mkdtemp overwrites the X's in place, which is why the pattern is a writable array and not a
  // pointer to a literal. If no folder can be made, the port alias goes straight into /tmp.
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

// Waits 10 s on a port whose other end stays silent (a pseudo-terminal nobody answers on).
int Silent() {
  // This end is held open for the whole wait but never read or written. Closing it earlier would
  // hang up the port, and the wait would no longer be on a silent line.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  const std::string folder = TempFolder();
  const std::string alias = folder + "/COM1";
  // The alias gives the pseudo-terminal's other end the name COM1, which is the port ToolSide
  // selects in this folder.
  if (symlink(ptsname(master), alias.c_str()) != 0) return 1;

  ToolSide tool(folder);
  CycleState& state = tool.state;
  Link& link = tool.link;
  if (!link.RSinit(kBaud19200, 'N')) return 1;

  // Both clocks start after RSinit, so opening and setting up the port stays out of the figures.
  const double cpuBefore = CpuSeconds();
  const auto start = Clock::now();
  state.Countdown = 10'200;  // a wait times out below 200 ms: 10 s of waiting
  link.AwaitByte();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  std::printf("waited %.3f s, CPU %.4f s, share %.3f %%\n", wall, cpu, 100.0 * cpu / wall);
  // The port is released before its far end closes, and the alias is removed first because rmdir
  // only takes an empty folder.
  link.RSdone();
  unlink(alias.c_str());
  rmdir(folder.c_str());
  close(master);
  return 0;
}

int Compare() {
  const FamilyInfo& info = GetFamilyInfo(Family::P1920);
  std::vector<uint8_t> raw(pack::RawImageSize(info));
  uint32_t x = 1;
  // A linear congruential generator modulo 2^32, so the image is the same on every run. From x = 1
  // the first step gives 0x41C67EA6; shifted right by 16 and cut to a byte, that is 0xC6.
  for (auto& b : raw) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  pack::BuildRequest request{info.family, raw, false, std::nullopt, BuiltInSharedValues().pageValueSeed};
  std::vector<uint8_t> data = pack::BuildPackageData(request).data;
  ProgramImage image;
  // std::copy checks no bounds, so the image has to be at least as long as the package data.
  std::copy(data.begin(), data.end(), image.begin());

  sim::DeviceOptions options;
  options.deviceType = 2;
  options.family = info.family;
  // The device gets the same bytes as the image, so the compare should find every page equal, and
  // a mismatch makes the run fail.
  options.program = data;
  options.bootLoaderSettings = {115200, Parity::None};
  auto device = sim::MakeSimulatedDevice(options);
  const std::string folder = TempFolder();
  sim::PtyFrontEnd frontEnd(*device, sim::PtyFrontEndOptions{folder, "COM1", 0});
  // The device side answers on its own thread, because the calls on the link below block this one
  // until replies arrive.
  std::thread runner([&] { frontEnd.Run(); });

  ToolSide tool(folder);
  CycleState& state = tool.state;
  Link& link = tool.link;
  state.DeviceType = 2;
  state.ProcessorFamily = info.family;
  state.PassRandom = 0x13572468;
  if (!link.RSinit(kBaud115200, 'N')) return 1;
  link.DrainInput();
  link.KeyExchange();

  // The counters are read after the key exchange, so its bytes count neither in the wire time nor
  // in the wall time.
  const uint64_t heardBefore = frontEnd.BytesHeard();
  const uint32_t sentBefore = device->Counters().bytesSent;
  const double cpuBefore = CpuSeconds();
  const auto start = Clock::now();
  const bool same = ComparePages(link, image, "Verifying", true);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  link.RSdone();
  frontEnd.Stop();
  runner.join();

  // The final counts are read after the join, when the device thread can no longer change them.
  // The sum covers both directions: bytes heard from the tool and bytes the device sent.
  const uint64_t bytes = (frontEnd.BytesHeard() - heardBefore) + (device->Counters().bytesSent - sentBefore);
  // Without parity a byte takes 10 bits on the line: start, 8 data, stop. At 115200 bit/s that is
  // 11520 bytes a second, so 1152 bytes take 0.1 s.
  const double wire = static_cast<double>(bytes) * 10.0 / 115200.0;
  std::printf("compare %s: %u pages, %llu bytes on the wire, wire time %.3f s, wall %.3f s, ratio %.3f, "
              "CPU %.3f s (both sides)\n",
              same ? "ok" : "FAILED", info.comparedVerify, static_cast<unsigned long long>(bytes), wire, wall,
              wall / wire, cpu);
  rmdir(folder.c_str());
  return same ? 0 : 1;
}

}  // namespace

// Exit code 0 means the run completed, and for compare also that all pages matched; 1 is a failed
// setup or a mismatch, 2 a missing or unknown mode.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "silent") return Silent();
  if (mode == "compare") return Compare();
  std::fprintf(stderr, "usage: isp-link-bench silent|compare\n");
  return 2;
}
