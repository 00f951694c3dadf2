// SPDX-License-Identifier: GPL-2.0-or-later
// Whole devices by type: how each comes out of the factory (running its
// program or switched on in ISP mode, and how its boot loader greets), the
// defaults-restore exchange of the types that offer it, the program running
// what the flash now holds after a restart, and the memory-write modules
// that finish an update alone and come back with "?".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/device_fixture.h"
#include "support/boot_loader_greetings.h"
#include "support/line_rates.h"
#include "support/package_files.h"

namespace isp::sim {
namespace {

using scripted::Ack;
using scripted::DeviceFixture;
using scripted::HandFrame;
using scripted::ScriptedLine;

struct FactoryCase {
  uint16_t type;
  StartMode start;
  SerialSettings program;  // the program's usual line
  SerialSettings restart;  // the boot loader switched on in ISP mode
  std::string greeting;    // what it says first there
};

class DeviceFactoryTest : public testing::TestWithParam<FactoryCase> {};

TEST_P(DeviceFactoryTest, ComesOutOfTheFactoryAsItsTypeIs) {
  const FactoryCase& c = GetParam();
  const DeviceOptions options = DeviceOptionsForType(c.type);
  EXPECT_EQ(options.deviceType, c.type);
  EXPECT_EQ(options.start, c.start);
  EXPECT_EQ(options.firmwareSettings, c.program);

  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ASSERT_NE(device, nullptr);
  ScriptedLine line(*device);
  line.Advance(100'000);
  line.TakeSent();
  device->PowerCycle(StartMode::BootLoader);  // the operator's restart
  line.Advance(100'000);
  EXPECT_EQ(line.TakeText(), c.greeting);
  EXPECT_EQ(line.Sent().back().settings, c.restart);
  EXPECT_EQ(device->Mode(), DeviceMode::BootLoader);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DeviceFactoryTest,
    testing::Values(
        FactoryCase{1, StartMode::NormalFirmware, N(4800), N(9600), kPrompt},
        FactoryCase{3, StartMode::NormalFirmware, N(19200), N(28800), kPrompt},
        FactoryCase{12, StartMode::NormalFirmware, N(19200), N(19200), kPrompt},
        FactoryCase{29, StartMode::NormalFirmware, N(19200), N(19200), kPrompt},
        FactoryCase{21, StartMode::NormalFirmware, N(4800), N(4800), kPrompt},
        FactoryCase{22, StartMode::NormalFirmware, N(38400), N(4800), kPrompt},
        FactoryCase{65, StartMode::NormalFirmware, N(9600), N(19200), kPrompt},
        FactoryCase{92, StartMode::NormalFirmware, {19200, Parity::Even}, N(4800), kPrompt},
        FactoryCase{35, StartMode::NormalFirmware, N(115200), N(115200), kPrompt},
        FactoryCase{14, StartMode::NormalFirmware, {4800, Parity::Even}, N(19200), kPrompt},
        FactoryCase{135, StartMode::NormalFirmware, N(19200), N(19200), kPrompt},
        FactoryCase{53, StartMode::NormalFirmware, N(115200), N(115200), kAnnouncement},
        FactoryCase{81, StartMode::BootLoader, N(19200), N(4800), kAnnouncement},
        FactoryCase{118, StartMode::BootLoader, N(4800), N(4800), kAnnouncement},
        FactoryCase{90, StartMode::NormalFirmware, N(4800), N(4800), kAnnouncement},
        FactoryCase{101, StartMode::BootLoader, N(19200), N(9600), kAnnouncement},
        FactoryCase{70, StartMode::BootLoader, N(19200), N(115200), kAnnouncement},
        FactoryCase{146, StartMode::NormalFirmware, N(19200), N(115200), kAnnouncement},
        FactoryCase{300, StartMode::BootLoader, N(19200), N(19200), kPrompt}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// The restore exchange belongs to the types whose defaults may be restored.
TEST(DeviceWholeDevice, OnlyRestoreTypesTakeTheDefaultsRestoreExchange) {
  struct Case {
    uint16_t type;
    bool restores;
  };
  for (const Case& c :
       {Case{12, true}, Case{25, true}, Case{29, true}, Case{38, true}, Case{61, true},
        Case{1, false}, Case{21, false}, Case{135, false}, Case{300, false}}) {
    DeviceOptions options = DeviceOptionsForType(c.type);
    options.start = StartMode::NormalFirmware;
    options.firmwareSettings = N(19200);
    std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
    ScriptedLine line(*device);
    line.Deliver(std::string("$029D\r\n"));
    line.Advance(100'000);
    line.Deliver(std::string("$8DBD128E\r\n"));
    line.Advance(100'000);
    EXPECT_EQ(line.TakeText(), c.restores ? "$8295\r\n$8F81\r\n" : "") << c.type;
  }
}

class DeviceWholeDeviceTest : public testing::Test, protected DeviceFixture {
 protected:
  // Erases the program area of a B64 and writes the package's pages 20 to 63.
  void WriteB64(const std::vector<uint8_t>& package) {
    ASSERT_EQ(Command({'k'}), Ack());
    for (uint32_t page = 20; page < 64; ++page) {
      std::vector<uint8_t> write{'#', 0x00, static_cast<uint8_t>((0x8000 + page * 128) >> 8),
                                 static_cast<uint8_t>(page * 128)};
      write.insert(write.end(), package.begin() + page * 128, package.begin() + (page + 1) * 128);
      ASSERT_EQ(Command(write), Ack()) << page;
    }
  }
  // Eight 0xFF, the module's key and the word of 19200.
  std::vector<uint8_t> ModuleEntry(uint16_t type) {
    std::vector<uint8_t> bytes(8, 0xFF);
    const ByteString& key = FindEntryValues(BuiltInSharedValues(), type)->key;
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), {0x53, 0x66});
    return bytes;
  }
};

TEST_F(DeviceWholeDeviceTest, AfterTheRestartTheProgramRunsWhatTheFlashHolds) {
  const std::vector<uint8_t> older =
      isp::test::MakePackageData(Family::B64, isp::test::Kind3(12, "1.00"), 1);
  const std::vector<uint8_t> newer =
      isp::test::MakePackageData(Family::B64, isp::test::Kind3(12, "1.01"), 2);
  DeviceOptions options = DeviceOptionsForType(12);
  options.family = Family::B64;
  options.program = older;
  options.knownPackages = {newer};
  Make(options);
  const std::size_t at = *GetFamilyInfo(Family::B64).identityOffset;
  const auto blockOf = [at](const std::vector<uint8_t>& package) {
    return std::vector<uint8_t>(package.begin() + static_cast<std::ptrdiff_t>(at),
                                package.begin() + static_cast<std::ptrdiff_t>(at + 64));
  };

  Line().Deliver(ModuleEntry(12));
  Line().Settle();
  ASSERT_EQ(Line().TakeText(), "?");
  KeyExchange(0x01020304);
  EXPECT_EQ(Command({'W'}).size(), 65u);
  WriteB64(newer);
  EXPECT_EQ(Command({0xF4}), Ack());
  EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware);

  // A second run of the tool enters again and reads the new program's block.
  Line().Deliver(ModuleEntry(12));
  Line().Settle();
  ASSERT_EQ(Line().TakeText(), "?");
  KeyExchange(0x05060708);
  const std::vector<uint8_t> block = Command({'W'});
  ASSERT_EQ(block.size(), 65u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end() - 1), blockOf(newer));
}

TEST_F(DeviceWholeDeviceTest, MemoryWriteModuleFinishesAloneThenSaysQuestionMarkUntilHeard) {
  for (const uint16_t type : {29, 135}) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::B64;
    options.start = StartMode::BootLoader;
    Make(options);
    ASSERT_EQ(Opening(), std::vector<uint8_t>{'?'});
    KeyExchange(0x11223344);
    WriteB64(isp::test::MakePackageData(Family::B64, isp::test::Kind3(type), 3));

    Line().Deliver(HandFrame({0xF4}, Tool()));
    const uint64_t restartUs = Line().NowUs();
    Line().Advance(2'900'000);
    EXPECT_EQ(Line().TakeSent(), Ack()) << type;
    // Deaf while it finishes: the start line is not heard.
    Line().Deliver(std::string("Start ISP mode\r\n"));
    Line().Advance(1'200'000);
    const std::vector<ScriptedLine::SentByte>& sent = Line().Sent();
    EXPECT_EQ(Line().TakeText(), "???") << type;  // 3, 3.5 and 4 s after the restart
    EXPECT_EQ(sent.back().settings, N(19200));
    EXPECT_GE(sent[sent.size() - 3].timeUs - restartUs, 3'000'000u);
    EXPECT_EQ(Device().Counters().selfUpdates, 1u);

    // The tool's start line ends the repetition; the boot loader answers it.
    Line().Deliver(std::string("Start ISP mode\r\n"));
    Line().Advance(2'000'000);
    EXPECT_EQ(Line().TakeText(), "ISP READY") << type;
    // Nothing written in this session: the restart runs the program.
    KeyExchange(0x55667788);
    EXPECT_EQ(Command({0xF4}), Ack());
    EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware) << type;
  }
}

TEST_F(DeviceWholeDeviceTest, OtherModulesRunTheirProgramAtOnceAfterAWrite) {
  DeviceOptions options = DeviceOptionsForType(12);
  options.family = Family::B64;
  options.start = StartMode::BootLoader;
  Make(options);
  KeyExchange(0x11223344);
  WriteB64(isp::test::MakePackageData(Family::B64, isp::test::Kind3(12), 3));
  EXPECT_EQ(Command({0xF4}), Ack());
  EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware);
  EXPECT_EQ(Device().Counters().selfUpdates, 0u);
}

}  // namespace
}  // namespace isp::sim
