// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux serial port against a simulated device on a real pseudo-terminal:
// rates the kernel keeps, bytes both ways, and a device that vanishes.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/linux/linux_host.h"
#include "host/linux/linux_serial_device.h"
#include "host/linux/terminal_settings.h"
#include "pty/thread_cpu_time.h"
#include "sim/pty_front_end.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace isp {
namespace {

using sim::PtyFrontEnd;
using test::ThreadCpuTime;
using ::testing::Contains;
using ::testing::Not;

constexpr SerialSettings kDeviceRate{115200, Parity::None};
constexpr int kReopenRounds = 300;

// Echoes what it hears; unplugs itself when it hears the given byte.
class EchoDevice : public sim::LineDevice {
 public:
  explicit EchoDevice(std::optional<uint8_t> unplugOn = std::nullopt) : unplugOn_(unplugOn) {}
  void Attach(sim::DeviceLine& line) override {
    line_ = &line;
    line.Listen(kDeviceRate);
  }
  void OnByte(uint8_t byte) override {
    if (byte == unplugOn_) {
      line_->Unplug();
      return;
    }
    const uint8_t echo[] = {byte};
    line_->Send(echo);
  }

 private:
  std::optional<uint8_t> unplugOn_;
  sim::DeviceLine* line_ = nullptr;
};

// A front end serving its device on a thread of the test.
class RunningFrontEnd {
 public:
  RunningFrontEnd(sim::LineDevice& device, const std::filesystem::path& aliasDir)
      : frontEnd_(device, {.aliasDir = aliasDir, .aliasName = "COM7"}),
        thread_([this] { frontEnd_.Run(); }) {}
  ~RunningFrontEnd() {
    frontEnd_.Stop();
    thread_.join();
  }
  PtyFrontEnd& operator*() { return frontEnd_; }
  PtyFrontEnd* operator->() { return &frontEnd_; }

 private:
  PtyFrontEnd frontEnd_;
  std::thread thread_;
};

// Polls `done` for up to five seconds; the bound only keeps a fault from hanging the run.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Reads until `count` bytes came or five seconds passed, waiting on the port.
std::vector<uint8_t> ReadBytes(LinuxSerialDevice& port, std::size_t count) {
  LinuxHost host;
  host.WatchPort(&port);
  std::vector<uint8_t> received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
    uint8_t buffer[64];
    const std::size_t got = port.Read(buffer);
    received.insert(received.end(), buffer, buffer + got);
    if (got == 0) host.WaitForActivity(100);
  }
  return received;
}

TEST(PtySerialTest, AnyRateTheToolSetsIsKeptByTheTerminal) {
  test::TempDir aliases;
  EchoDevice device;
  PtyFrontEnd frontEnd(device, {.aliasDir = aliases.path(), .aliasName = "COM7"});
  // Another descriptor of the tool's end, opened before the tool claims it.
  const int readBack = ::open(frontEnd.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(readBack, 0);

  LinuxSerialDevice port(aliases.path());
  EXPECT_THAT(port.ListPorts(), Contains("COM7"));
  for (const uint32_t rate : {6400u, 28800u, 115200u}) {
    ASSERT_TRUE(port.Open("COM7", {rate, Parity::Even})) << rate;
    const auto flags = ReadTermiosFlags(readBack);
    ASSERT_TRUE(flags.has_value());
    EXPECT_EQ(flags->ospeed, rate);
    EXPECT_EQ(flags->ispeed, rate);
    port.SetDtr(true);  // refused by a pseudo-terminal, and no fault
    EXPECT_TRUE(port.IsOpen());
  }
  port.Close();
  EXPECT_FALSE(port.Open("COM8", kDeviceRate));
  ::close(readBack);
}

TEST(PtySerialTest, BytesRoundTripAtTheDevicesRateOnly) {
  test::TempDir aliases;
  EchoDevice device;
  RunningFrontEnd frontEnd(device, aliases.path());
  LinuxSerialDevice port(aliases.path());

  ASSERT_TRUE(port.Open("COM7", kDeviceRate));
  const std::vector<uint8_t> bytes = test::RandomBytes(300, 5);
  ASSERT_TRUE(port.Write(bytes));
  EXPECT_EQ(ReadBytes(port, bytes.size()), bytes);

  // At another rate the device hears nothing, so nothing comes back.
  ASSERT_TRUE(port.Open("COM7", {9600, Parity::None}));
  const uint8_t unheard[] = {1, 2, 3};
  ASSERT_TRUE(port.Write(unheard));
  ASSERT_TRUE(Eventually([&] { return frontEnd->BytesNotHeard() == 3; }));
  ASSERT_TRUE(port.Open("COM7", kDeviceRate));
  const uint8_t heard[] = {0x5A};
  ASSERT_TRUE(port.Write(heard));
  EXPECT_EQ(ReadBytes(port, 1), std::vector<uint8_t>{0x5A});
  EXPECT_EQ(frontEnd->BytesHeard(), bytes.size() + 1);
}

TEST(PtySerialTest, AVanishedDeviceLeavesAPortThatNeitherHangsNorSpins) {
  test::TempDir aliases;
  EchoDevice device(0xEE);
  RunningFrontEnd frontEnd(device, aliases.path());
  LinuxSerialDevice port(aliases.path());
  LinuxHost host;
  host.WatchPort(&port);

  ASSERT_TRUE(port.Open("COM7", kDeviceRate));
  const uint8_t before[] = {0x10, 0x11};
  ASSERT_TRUE(port.Write(before));
  EXPECT_EQ(ReadBytes(port, 2), (std::vector<uint8_t>{0x10, 0x11}));
  const uint8_t last[] = {0xEE, 0x12};  // the device goes at the first of these
  ASSERT_TRUE(port.Write(last));
  ASSERT_TRUE(Eventually([&] { return frontEnd->IsUnplugged(); }));

  // The first wait ends on the hang-up; later ones wait out their time
  // quietly instead of waking at once for a line that is gone.
  host.WaitForActivity(10'000);
  EXPECT_EQ(port.Descriptor(), -1);
  const auto cpuBefore = ThreadCpuTime();
  const auto start = std::chrono::steady_clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(ThreadCpuTime() - cpuBefore, std::chrono::milliseconds(50));
  uint8_t buffer[16];
  EXPECT_EQ(port.Read(buffer), 0u);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(port.IsGone());
  EXPECT_EQ(port.Descriptor(), -1);
  const std::vector<uint8_t> block(2000, 0x33);
  EXPECT_FALSE(port.Write(block));

  port.Close();
  EXPECT_THAT(port.ListPorts(), Not(Contains("COM7")));
  EXPECT_FALSE(port.Open("COM7", kDeviceRate));
}

TEST(PtySerialTest, AWriteThatCannotDrainGivesUpInsteadOfHanging) {
  test::TempDir aliases;
  EchoDevice device;
  // Not running: nobody takes the bytes off the terminal, so its queue fills.
  PtyFrontEnd frontEnd(device, {.aliasDir = aliases.path(), .aliasName = "COM7"});
  LinuxSerialDevice port(aliases.path());
  ASSERT_TRUE(port.Open("COM7", kDeviceRate));
  EXPECT_FALSE(port.Write(std::vector<uint8_t>(4 << 20, 0x55)));
  EXPECT_FALSE(port.IsGone()) << "a stuck line is not a vanished one";
}

// An entry key written just before the port is reopened at the boot loader's
// rate must still reach the device: reopening empties what came in, never
// what is on its way out.
TEST(PtySerialTest, BytesWrittenBeforeAReopenStillReachTheDevice) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  test::TempDir dir;
  std::filesystem::create_symlink(ptsname(master), dir.path() / "COM9");

  // The kernel hands a terminal's output to the other end a little later, so
  // a discarding reopen loses the bytes only now and then: try it often.
  const std::vector<uint8_t> key = {0xFF, 0xFF, 'k', 'e', 'y', 0xF3, 0xFF};
  LinuxSerialDevice port(dir.path());
  int lost = 0;
  for (int round = 0; round < kReopenRounds; ++round) {
    ASSERT_TRUE(port.Open("COM9", {4800, Parity::None}));
    ASSERT_TRUE(port.Write(key));
    ASSERT_TRUE(port.Open("COM9", {57600, Parity::None}));  // nobody has read the key yet
    std::vector<uint8_t> heard;
    std::array<uint8_t, 64> chunk{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (heard.size() < key.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t count = read(master, chunk.data(), chunk.size());
      if (count > 0) heard.insert(heard.end(), chunk.begin(), chunk.begin() + count);
    }
    if (heard != key) ++lost;
  }
  port.Close();
  close(master);
  EXPECT_EQ(lost, 0) << "of " << kReopenRounds << " rounds";
}

}  // namespace
}  // namespace isp
