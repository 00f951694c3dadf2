// SPDX-License-Identifier: GPL-2.0-or-later
// Devices that become another USB serial port in ISP mode (43, 87, 96, 98,
// 130), through the in-process port in virtual time: the program takes its
// entry message at 115200 and answers with the ready word, then the port
// vanishes (an open port is dead, it is not listed and cannot be opened)
// and comes back with the boot loader listening quietly at 115200. After the
// restart the port goes and comes back once more, with the program behind it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/sim_clock.h"
#include "sim/sim_serial_device.h"
#include "sim/support/hand_frames.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::HandFrame;
using scripted::HandScrambler;
using scripted::ResyncBytes;

// Time to wait after the 200 ms in which the port vanishes; with the default timing it is back by
// then.
constexpr uint64_t kAwayUs = 1'500'000;

struct UsbBench {
  explicit UsbBench(uint16_t type, StartMode start = StartMode::NormalFirmware,
                    bool comesBack = true) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.start = start;
    options.portComesBack = comesBack;
    device = MakeSimulatedDevice(options);
    port = std::make_unique<SimSerialDevice>(clock, *device);
  }
  // AdvanceTo takes an absolute time, so the step is added to the present one.
  void Run(uint64_t us) { clock.AdvanceTo(clock.NowUs() + us); }
  // Empties the port in pieces of up to 256 bytes until it returns none. It does not move the
  // clock, so run the time an answer needs first.
  std::string Read() {
    std::vector<uint8_t> buffer(256);
    std::string text;
    while (std::size_t n = port->Read(buffer)) text.append(buffer.begin(), buffer.begin() + n);
    return text;
  }
  bool Listed(const std::string& name = "COM1") {
    const std::vector<std::string> ports = port->ListPorts();
    return std::find(ports.begin(), ports.end(), name) != ports.end();
  }
  // ASSERT_TRUE needs a void function, and its failure leaves this helper, not the calling test.
  // Writes that are expected to fail go to the port directly.
  void Write(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(port->Write(bytes)); }
  // The key exchange as the tool starts it; the answer read back.
  std::string KeyExchange() {
    for (int i = 0; i < 3; ++i) Write(ResyncBytes());
    // The tool's scrambler is still off here. After the "+", a test that sends more commands must
    // set the key 0x04030201 and switch it on itself.
    Write(HandFrame({0xC4, 1, 2, 3, 4}, tool));
    Run(20'000);
    return Read();
  }
  void Enter(uint16_t type) {
    Write(FindEntryValues(BuiltInSharedValues(), type)->entryMessage);
    // 20 ms are enough for the ready word and too short for the port to vanish, so the answer can
    // still be read.
    Run(20'000);
  }

  // Declared before the port, and so destroyed after it, because the port is built on the clock
  // and the device.
  SimClock clock;
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<SimSerialDevice> port;
  HandScrambler tool{0, BuiltInSharedValues().scramblerC1, false};
};

class UsbSerialDevice : public testing::TestWithParam<uint16_t> {};

TEST_P(UsbSerialDevice, EntryMessageReadyWordThenThePortIsAwayAndBackWithTheBootLoader) {
  const uint16_t type = GetParam();
  UsbBench bench(type);
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Enter(type);
  EXPECT_EQ(bench.Read(), "ISP-Ready") << "no start line is needed";
  EXPECT_TRUE(bench.Listed());

  bench.Run(200'000);
  EXPECT_FALSE(bench.Listed()) << "the port vanished";
  EXPECT_TRUE(bench.port->IsGone());
  EXPECT_FALSE(bench.port->Write(std::vector<uint8_t>{0x00}));
  bench.port->Close();
  // Closing the dead port does not help as long as the device is away.
  EXPECT_FALSE(bench.port->Open("COM1", k115200));
  EXPECT_TRUE(bench.device->Usb().Away());

  bench.Run(kAwayUs);
  EXPECT_TRUE(bench.Listed()) << "back under the same name";
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Run(500'000);
  EXPECT_EQ(bench.Read(), "") << "the boot loader waits quietly";
  EXPECT_EQ(bench.device->Mode(), DeviceMode::BootLoader);
  EXPECT_EQ(bench.device->Listening(), k115200);
  EXPECT_EQ(bench.KeyExchange(), "+");
  EXPECT_EQ(bench.device->Usb().Reenumerations(), 1u);
}

TEST_P(UsbSerialDevice, AfterTheRestartThePortGoesAndComesBackWithTheProgram) {
  const uint16_t type = GetParam();
  UsbBench bench(type, StartMode::BootLoader);
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Run(500'000);
  EXPECT_EQ(bench.Read(), "") << "switched on in ISP mode it says nothing";
  ASSERT_EQ(bench.KeyExchange(), "+");
  bench.tool.key = 0x04030201;
  bench.tool.on = true;
  // 0xF4 is the restart command. It goes out scrambled, as do the commands that follow a key
  // exchange.
  bench.Write(HandFrame({0xF4}, bench.tool));
  bench.Run(20'000);
  // Type 43 restarts at once; the others acknowledge first.
  EXPECT_EQ(bench.Read(), type == 43 ? "" : "+");
  bench.Run(200'000);
  EXPECT_FALSE(bench.Listed());
  bench.port->Close();
  bench.Run(kAwayUs);
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  // The mode alone would not show that the program is listening, so the entry message is sent
  // again through the reopened port.
  bench.Enter(type);
  EXPECT_EQ(bench.Read(), "ISP-Ready") << "the program is back behind the port";
}

INSTANTIATE_TEST_SUITE_P(Types, UsbSerialDevice, testing::Values(43, 87, 96, 98, 130));

// The right message at 57600 comes first, then another type's message at the right rate, so that
// one condition fails at a time.
TEST(UsbSerialDevicePort, WrongMessageOrRateGetsNoAnswerAndThePortStays) {
  UsbBench bench(87);
  ASSERT_TRUE(bench.port->Open("COM1", {57600, Parity::None}));
  bench.Enter(87);
  bench.port->Close();
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Enter(96);  // another type's message
  bench.Run(3'000'000);
  EXPECT_EQ(bench.Read(), "");
  EXPECT_TRUE(bench.Listed());
  EXPECT_EQ(bench.device->Mode(), DeviceMode::NormalFirmware);
  // After 3 s a port that had left would be listed again, so the listing alone could miss a round
  // trip; the count can't.
  EXPECT_EQ(bench.device->Usb().Reenumerations(), 0u);
}

TEST(UsbSerialDevicePort, ComesBackUnderAnotherName) {
  UsbBench bench(130);
  // The new name is set before the entry message, while the port is still there under the old one.
  bench.port->Wire().ComeBackAs("COM4");
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Enter(130);
  bench.Run(200'000 + kAwayUs);
  EXPECT_FALSE(bench.Listed("COM1"));
  EXPECT_TRUE(bench.Listed("COM4"));
  bench.port->Close();
  EXPECT_FALSE(bench.port->Open("COM1", k115200));
  ASSERT_TRUE(bench.port->Open("COM4", k115200));
  EXPECT_EQ(bench.KeyExchange(), "+");
}

TEST(UsbSerialDevicePort, PortThatNeverComesBack) {
  UsbBench bench(98, StartMode::NormalFirmware, false);
  ASSERT_TRUE(bench.port->Open("COM1", k115200));
  bench.Enter(98);
  EXPECT_EQ(bench.Read(), "ISP-Ready");
  // A full minute, far beyond the 1.5 s after which the other devices are back.
  bench.Run(60'000'000);
  EXPECT_FALSE(bench.Listed());
  EXPECT_TRUE(bench.device->Usb().Away());
}

TEST(UsbSerialDevicePort, AwayAsLongAsTold) {
  DeviceOptions options = DeviceOptionsForType(96);
  options.timing.reenumerationUs = 4'000'000;
  SimClock clock;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  SimSerialDevice port(clock, *device);
  ASSERT_TRUE(port.Open("COM1", k115200));
  ASSERT_TRUE(port.Write(FindEntryValues(BuiltInSharedValues(), 96)->entryMessage));
  clock.AdvanceTo(200'000);
  ASSERT_TRUE(port.ListPorts().empty());
  // The clock starts at 0 and the port leaves within the first 200 ms, so 4 s of absence end
  // between 4.0 and 4.2 s. It is still missing at 4.0 s and must be back at 4.3 s.
  clock.AdvanceTo(4'000'000);
  EXPECT_TRUE(port.ListPorts().empty());
  clock.AdvanceTo(4'300'000);
  EXPECT_EQ(port.ListPorts(), std::vector<std::string>{"COM1"});
}

}  // namespace
}  // namespace isp::sim
