// SPDX-License-Identifier: GPL-2.0-or-later
// A device that becomes another USB serial port, behind a real
// pseudo-terminal: its alias goes away while it re-enumerates and comes back
// (under the same name or another) leading to a new terminal (the system may
// give it the old number), where its boot
// loader takes the key exchange.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/shared_values.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/pty_front_end.h"
#include "sim/support/hand_frames.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr SerialSettings k115200{115200, Parity::None};

// Polls `done` for up to five seconds; the bound only keeps a fault from hanging the run.
bool Within5s(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string ReadText(LinuxSerialDevice& port, std::size_t count) {
  LinuxHost host;
  host.WatchPort(&port);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
    uint8_t buffer[64];
    const std::size_t got = port.Read(buffer);
    text.append(buffer, buffer + got);
    if (got == 0) host.WaitForActivity(100);
  }
  return text;
}

class PtyReenumeration : public testing::TestWithParam<std::string> {};

TEST_P(PtyReenumeration, AliasGoesAwayAndComesBackToANewTerminal) {
  const std::string backAs = GetParam();
  test::TempDir aliases;
  sim::DeviceOptions options = sim::DeviceOptionsForType(43);
  options.timing.reenumerationUs = 400'000;
  std::unique_ptr<sim::SimulatedDevice> device = sim::MakeSimulatedDevice(options);
  sim::PtyFrontEnd frontEnd(*device, {.aliasDir = aliases.path(),
                                      .aliasName = "COM7",
                                      .aliasNameAfterReenumeration = backAs});
  std::thread runner([&frontEnd] { frontEnd.Run(); });
  LinuxSerialDevice port(aliases.path());

  ASSERT_TRUE(port.Open("COM7", k115200));
  ASSERT_TRUE(port.Write(FindEntryValues(BuiltInSharedValues(), 43)->entryMessage));
  EXPECT_EQ(ReadText(port, 9), "ISP-Ready");
  const auto listed = [&port](const std::string& name) {
    const std::vector<std::string> ports = port.ListPorts();
    return std::find(ports.begin(), ports.end(), name) != ports.end();
  };
  EXPECT_TRUE(Within5s([&] { return !listed("COM7"); })) << "the alias is removed";
  port.Close();
  EXPECT_FALSE(port.Open("COM7", k115200));

  const std::string name = backAs.empty() ? "COM7" : backAs;
  EXPECT_TRUE(Within5s([&] { return listed(name); }));
  if (!backAs.empty()) {
    EXPECT_THAT(port.ListPorts(), Not(Contains("COM7")));
  }
  ASSERT_TRUE(port.Open(name, k115200));
  sim::scripted::HandScrambler tool{0, BuiltInSharedValues().scramblerC1, false};
  ASSERT_TRUE(port.Write(sim::scripted::HandFrame({0xC4, 1, 2, 3, 4}, tool)));
  EXPECT_EQ(ReadText(port, 1), "+");
  port.Close();

  frontEnd.Stop();
  runner.join();
  EXPECT_EQ(device->Usb().Reenumerations(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, PtyReenumeration, testing::Values("", "COM9"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.empty() ? std::string("SameName") : info.param;
                         });

}  // namespace
}  // namespace isp
