// SPDX-License-Identifier: GPL-2.0-or-later
// The boot loader of the simulated devices, spoken to the way the tool
// speaks: ready word, identification, version block, timing, speed, key
// exchange, restart and the stream-key check.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "packages/identity_block.h"
#include "sim/device_factory.h"
#include "sim/support/device_fixture.h"
#include "sim/support/entry_bytes.h"
#include "support/bare_device.h"
#include "support/package_files.h"

namespace isp::sim {
namespace {

using enum Family;
using scripted::Ack;
using scripted::DeviceFixture;
using scripted::Text;

// The fixture is a protected base so that the test bodies, which gtest compiles as classes derived
// from this one, can still call Make, Command and Line.
class DeviceBootLoaderTest : public testing::Test, protected DeviceFixture {};

TEST_F(DeviceBootLoaderTest, PromptsAtSwitchOnAndGivesTheReadyWordOnTheStartLine) {
  struct Case {
    Family family;
    std::string word;
  };
  for (const Case& c :
       {Case{P448, "ISP-Ready"}, Case{B64, "ISP READY"}, Case{R224, "ISP READY"},
        Case{F256, "ISP ready"}, Case{P1985, "ISP ready"}, Case{R4096, "ISP-Ready"}}) {
    Make(BareDevice(c.family));
    EXPECT_EQ(Opening(), Text("?")) << c.word;
    EXPECT_EQ(Line().Settings(), (SerialSettings{19200, Parity::None}));
    Line().Deliver(std::string("Start ISP mode\r\n"));
    Line().Settle();
    EXPECT_EQ(Line().TakeText(), c.word) << GetFamilyInfo(c.family).name;
  }
}

TEST_F(DeviceBootLoaderTest, KnownTimingFrameIsAcknowledgedOnlyIntact) {
  Make(BareDevice(F256));
  const std::vector<uint8_t> timing{0x00, 0x00, 0x00, 0x03, 0x8A, 0x80,
                                    0xC1, 0x98, 0x5E, 0x00, 0x69};
  Line().Deliver(timing);
  Line().Settle();
  EXPECT_EQ(Line().TakeSent(), Ack());

  std::vector<uint8_t> damaged = timing;
  damaged[8] = 0x5D;
  Line().Deliver(damaged);
  Line().Settle();
  EXPECT_TRUE(Line().TakeSent().empty());
  EXPECT_EQ(Device().Counters().framesRejected, 1u);

  // The page-table families have no timing command.
  Make(BareDevice(P448));
  Line().Deliver(timing);
  Line().Settle();
  EXPECT_TRUE(Line().TakeSent().empty());
  EXPECT_EQ(Device().Counters().unknownCommands, 1u);

  Make(BareDevice(R224));
  EXPECT_EQ(Command({0x5A, 0x08}), Ack());
}

TEST_F(DeviceBootLoaderTest, KeyExchangeTurnsTheScramblerOnUntilTheNextResync) {
  Make(BareDevice(P448));
  EXPECT_EQ(KeyExchange(0xDEADBEEF), Ack());
  EXPECT_TRUE(Device().Scrambled());
  const std::vector<uint8_t> reply = Command({'Y'});
  EXPECT_EQ(reply.size(), 8u);
  EXPECT_EQ(Device().StreamKey(), Tool().key);

  // Plain frames are not understood while scrambled...
  Tool().on = false;
  EXPECT_TRUE(Command({'Y'}).empty());
  // ...until the resynchronisation run and a new key.
  EXPECT_EQ(KeyExchange(0x01020304), Ack());
  EXPECT_EQ(Command({'Y'}).size(), 8u);
  EXPECT_EQ(Device().Counters().keyExchanges, 2u);
}

TEST_F(DeviceBootLoaderTest, IdentificationRepliesInEveryForm) {
  struct Case {
    IdReplyForm form;
    std::vector<uint8_t> reply;
  };
  auto sum = [](std::vector<uint8_t> bytes) {
    bytes.push_back(static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u)));
    return bytes;
  };
  const std::vector<Case> cases{
      {IdReplyForm::LowerV, sum({'v', '1', '.', '0', '7'})},
      {IdReplyForm::W, sum({'W', '1', '.', '0', '7', 0x2C})},
      {IdReplyForm::Y, sum({'Y', '1', '.', '0', '7', 0x01, 0x2C})},
      {IdReplyForm::UpperV, {'V', '1', '.', '0', '7', 0x01, 0x2C, 0x5A, 0xC3, 0xA5, 0x3C}},
      {IdReplyForm::OldModule, {'1', '0', '3', 0x94}},
  };
  for (const Case& c : cases) {
    DeviceOptions options = BareDevice(P448, 300);
    options.moduleVersion = "1.07";
    options.idReply = c.form;
    Make(options);
    EXPECT_EQ(Command({'Y'}), c.reply) << static_cast<int>(c.form);
  }
}

// Builds the expected answer to the W command: the block unchanged, then one byte holding 13 plus
// the sum of the block, modulo 256. A 64-byte block therefore gives 65 bytes.
std::vector<uint8_t> VersionBlockReply(std::span<const uint8_t> block) {
  std::vector<uint8_t> reply(block.begin(), block.end());
  reply.push_back(static_cast<uint8_t>(13 + std::accumulate(block.begin(), block.end(), 0u)));
  return reply;
}

TEST_F(DeviceBootLoaderTest, VersionBlockComesFromWhereTheFamilyKeepsIt) {
  // Page-table family: the package's block, beside the pages.
  const std::vector<uint8_t> p448 = isp::test::MakePackageData(P448, isp::test::Kind3(12, "2.34"));
  DeviceOptions options = BareDevice(P448);
  options.program = p448;
  Make(options);
  const std::span<const uint8_t> packageBlock = std::span<const uint8_t>(p448).subspan(
      *GetFamilyInfo(P448).identityOffset, kIdentityBlockSize);
  const std::vector<uint8_t> reply = Command({'W'});
  EXPECT_EQ(reply, VersionBlockReply(packageBlock));
  const IdentityResult parsed = ParseIdentityBlock(
      std::span<const uint8_t, kIdentityBlockSize>(reply.data(), kIdentityBlockSize));
  EXPECT_EQ(parsed.deviceType, 12);

  // Raw family: inside the image, at the family's offset.
  const std::vector<uint8_t> r960 = isp::test::MakePackageData(R960, isp::test::Kind3(40));
  options = BareDevice(R960);
  options.program = r960;
  Make(options);
  EXPECT_EQ(Command({'W'}), VersionBlockReply(std::span<const uint8_t>(r960).subspan(240, 64)));

  // Fingerprint family: the image's last 64 bytes, from module 1.06 on only.
  const std::vector<uint8_t> f256 = isp::test::RandomBytes(32768, 4);
  options = BareDevice(F256);
  options.program = f256;
  Make(options);
  EXPECT_EQ(Command({'W'}), VersionBlockReply(std::span<const uint8_t>(f256).last(64)));
  options.moduleVersion = "1.05";
  Make(options);
  EXPECT_TRUE(Command({'W'}).empty());
}

TEST_F(DeviceBootLoaderTest, VersionBlockFollowsTheProgramWrittenIntoFlash) {
  const std::vector<uint8_t> oldPackage =
      isp::test::MakePackageData(B64, isp::test::Kind3(12, "1.00"), 1);
  const std::vector<uint8_t> newPackage =
      isp::test::MakePackageData(B64, isp::test::Kind3(12, "1.01"), 2);
  DeviceOptions options = BareDevice(B64);
  options.program = oldPackage;
  options.knownPackages = {newPackage};
  Make(options);
  const std::size_t at = *GetFamilyInfo(B64).identityOffset;
  EXPECT_EQ(Command({'W'}),
            VersionBlockReply(std::span<const uint8_t>(oldPackage).subspan(at, 64)));

  // The tool erases and writes the new pages (20 to 63).
  EXPECT_EQ(Command({'k'}), Ack());
  for (uint32_t page = 20; page < 64; ++page) {
    std::vector<uint8_t> write{'#', 0x00, static_cast<uint8_t>((0x8000 + page * 128) >> 8),
                               static_cast<uint8_t>(page * 128)};
    write.insert(write.end(), newPackage.begin() + page * 128,
                 newPackage.begin() + (page + 1) * 128);
    ASSERT_EQ(Command(write), Ack()) << page;
  }
  EXPECT_EQ(Command({'W'}),
            VersionBlockReply(std::span<const uint8_t>(newPackage).subspan(at, 64)));
}

TEST_F(DeviceBootLoaderTest, SpeedChangeAnswersAtTheOldRateThenListensAtTheNew) {
  struct Case {
    std::vector<uint8_t> command;
    uint32_t baud;
  };
  for (const Case& c : {Case{{':', 0x0B, 0x08}, 115200}, Case{{':', 0x00, 0x4E}, 6400},
                        Case{{':', 0xF6, 0xFF}, 38400}, Case{{':', 0x0F, 0xDD}, 57600}}) {
    Make(BareDevice(P448));
    EXPECT_EQ(Command(c.command), Ack());
    EXPECT_EQ(Line().Sent().back().settings.baud, 19200u);
    EXPECT_EQ(Line().Settings().baud, c.baud);
  }
  Make(BareDevice(P448));
  EXPECT_TRUE(Command({':', 0x12, 0x34}).empty());
  EXPECT_EQ(Line().Settings().baud, 19200u);
}

TEST_F(DeviceBootLoaderTest, RestartLeavesIspModeForTheProgram) {
  DeviceOptions options = BareDevice(P448);
  options.firmwareSettings = {9600, Parity::None};
  Make(options);
  EXPECT_EQ(Command({0xF4}), Ack());
  EXPECT_EQ(Device().Mode(), DeviceMode::NormalFirmware);
  EXPECT_EQ(Line().Settings().baud, 9600u);
  EXPECT_EQ(Device().Counters().restarts, 1u);
  // The program does not read command frames.
  Line().Deliver(scripted::HandFrame({'Y'}, Tool()), {9600, Parity::None});
  Line().Settle();
  EXPECT_TRUE(Line().TakeSent().empty());
}

TEST_F(DeviceBootLoaderTest, StreamKeyBytesMustReachTheFamilysSumAndComeBackComplemented) {
  for (Family family : {F256, F512}) {
    Make(BareDevice(family));
    const uint8_t wanted = family == F256 ? BuiltInSharedValues().streamKeyCheckF256
                                          : BuiltInSharedValues().streamKeyCheckF512;
    std::vector<uint8_t> key{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    key.push_back(static_cast<uint8_t>(wanted - std::accumulate(key.begin(), key.end(), 0u)));
    std::vector<uint8_t> wrongSum = key;
    wrongSum[0] ^= 1;
    EXPECT_TRUE(Command(scripted::Concat({{'('}, wrongSum})).empty());
    EXPECT_EQ(Command(scripted::Concat({{'('}, key})), Ack());
    std::vector<uint8_t> complement;
    for (uint8_t b : key) complement.push_back(static_cast<uint8_t>(~b));
    EXPECT_TRUE(Command(scripted::Concat({{'T'}, key})).empty());
    EXPECT_EQ(Command(scripted::Concat({{'T'}, complement})), Ack());
  }
}

TEST_F(DeviceBootLoaderTest, UnknownCommandsAndGarbageGetNoAnswer) {
  Make(BareDevice(P448));
  EXPECT_TRUE(Command({0x01}).empty());
  EXPECT_TRUE(Command({'Y', 0x00}).empty());
  Line().Deliver(isp::test::RandomBytes(500, 9));
  Line().Settle();
  EXPECT_EQ(Command({'Y'}).size(), 8u);
  EXPECT_EQ(Device().Counters().unknownCommands, 2u);
}

}  // namespace
}  // namespace isp::sim
