// SPDX-License-Identifier: GPL-2.0-or-later
// Option registers of the simulated boot loaders: region record, the based
// families' protection and option bytes, and the chips' register answers.

#include <gtest/gtest.h>

#include <vector>

#include "common/shared_values.h"
#include "packages/identity_block.h"
#include "packages/image_fingerprint.h"
#include "sim/device_factory.h"
#include "sim/support/device_fixture.h"
#include "support/package_files.h"

namespace isp::sim {
namespace {

using enum Family;
using scripted::Ack;
using scripted::Concat;
using scripted::DeviceFixture;

DeviceOptions ModuleDevice(Family family, std::string module = "1.06") {
  DeviceOptions options;
  options.family = family;
  options.deviceType = 12;
  options.moduleVersion = std::move(module);
  return options;
}

// Sums the reply without its last two bytes and compares the result with them, high byte first. In
// a 10-byte reply bytes 0 to 7 are summed and 8 and 9 compared. Written as i + 2 < size, the loop
// condition can't wrap below zero on a short reply, which then fails on its length.
bool FingerprintCloses(const std::vector<uint8_t>& reply) {
  ImageFingerprint f;
  f.Start();
  for (std::size_t i = 0; i + 2 < reply.size(); ++i) f.Add(reply[i]);
  return reply.size() > 2 && reply[reply.size() - 2] == f.H && reply.back() == f.L;
}

class DeviceRegistersTest : public testing::Test, protected DeviceFixture {};

TEST_F(DeviceRegistersTest, RegionRecordFromModuleFive) {
  DeviceOptions options = ModuleDevice(P896, "5.00");
  options.regionRegisters = {0xFE, 0xFF, 0x03, 0, 0, 0, 0, 0};
  Make(options);
  EXPECT_EQ(Command({0xDD}),
            (std::vector<uint8_t>{'R', 'E', 'G', 0xFE, 0xFF, 0x03, 0, 0, 0, 0, 0, 0xAA}));
  Make(ModuleDevice(P896, "1.06"));
  EXPECT_TRUE(Command({0xDD}).empty());
}

TEST_F(DeviceRegistersTest, RegionWriteNeedsTheAdvancedCheck) {
  Make(ModuleDevice(P896, "5.00"));
  const WordTransform& t = BuiltInSharedValues().optionRegsCheckTransform;
  auto advance = [&t](uint32_t v) {
    for (int i = 0; i < t.rounds; ++i) {
      v = ((v ^ t.xorValue) + t.addValue);
      v = v << t.rotate | v >> (32 - t.rotate);
    }
    return v;
  };
  const std::vector<uint8_t> record{'R', 'E', 'G', 0x00, 0x00, 0xFC, 0xFF, 0x07, 0, 0, 0, 0xAA};
  auto write = [&](uint32_t check) {
    return Command(Concat({{0xDD},
                           record,
                           {static_cast<uint8_t>(check >> 24), static_cast<uint8_t>(check >> 16),
                            static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)}}));
  };
  EXPECT_TRUE(write(0x12345678).empty());
  const std::vector<uint8_t> answer = write(advance(0));
  ASSERT_EQ(answer.size(), 4u);
  EXPECT_EQ(Command({0xDD}), record);
  EXPECT_EQ(Device().Registers().RegionRegisters()[2], 0xFC);
  // The answer is the value the next write advances from.
  const uint32_t next =
      uint32_t{answer[0]} << 24 | uint32_t{answer[1]} << 16 | uint32_t{answer[2]} << 8 | answer[3];
  EXPECT_EQ(write(next).size(), 0u);
  EXPECT_EQ(write(advance(next)).size(), 4u);
}

TEST_F(DeviceRegistersTest, BasedFamilyReportsProtectionAndOptionBytesWithAFingerprint) {
  struct Case {
    Family family;
    std::size_t length;
    uint8_t openMark;
    std::vector<uint8_t> lift;
    std::vector<uint8_t> unlock;
  };
  for (const Case& c :
       {Case{B256, 10, 0x00, {0x34, 0x00}, {0x19, 0x24, 0x86, 0xEB, 0x03, 0x97, 0x38}},
        Case{B1024, 17, 0xAA, {0x34, 0xAA}, {0x02, 0x93, 0x13, 0xCD, 0x19, 0x72, 0x45}}}) {
    const std::vector<uint8_t> package = isp::test::MakePackageData(c.family, isp::test::Kind3(12));
    const std::size_t optionsAt = *GetFamilyInfo(c.family).identityOffset + kIdentityBlockSize;
    DeviceOptions options = ModuleDevice(c.family);
    options.program = package;
    options.memoryProtected = true;
    Make(options);
    EXPECT_EQ(Command(c.unlock), Ack());
    std::vector<uint8_t> reply = Command({'5'});
    ASSERT_EQ(reply.size(), c.length);
    EXPECT_TRUE(FingerprintCloses(reply));
    EXPECT_NE(reply[0], c.openMark);
    EXPECT_EQ(Command(c.lift), Ack());
    reply = Command({'5'});
    EXPECT_EQ(reply[0], c.openMark);
    for (std::size_t k = 0; k < 7; ++k) {
      const std::size_t at = c.length == 10 ? 1 + k : 1 + 2 * k;
      EXPECT_EQ(reply[at], package[optionsAt + k]) << k;
      if (c.length == 17) {
        EXPECT_EQ(reply[at + 1], static_cast<uint8_t>(~package[optionsAt + k]));
      }
    }
    // Writing new option bytes.
    std::vector<uint8_t> write{'3'};
    for (uint8_t k = 0; k < 7; ++k) {
      write.push_back(static_cast<uint8_t>(0x10 + k));
      if (c.length == 17) write.push_back(static_cast<uint8_t>(~(0x10 + k)));
    }
    EXPECT_EQ(Command(write), Ack());
    reply = Command({'5'});
    EXPECT_EQ(reply[1], 0x10);
    EXPECT_EQ(reply[c.length == 10 ? 7 : 13], 0x16);
    EXPECT_TRUE(FingerprintCloses(reply));
    if (c.length == 17) {
      write[2] = 0x00;  // a wrong complement
      EXPECT_TRUE(Command(write).empty());
    }
  }
}

TEST_F(DeviceRegistersTest, ChipFamiliesAnswerTheirRegisterQueries) {
  struct Case {
    Family family;
    std::string module;
    std::vector<uint8_t> query;
    std::vector<uint8_t> answer;
  };
  for (const Case& c :
       {Case{R224, "1.06", {'5'}, {0x05, 0xAE, 0x82}},
        Case{P416, "2.00", {0xA0}, {0x01, 0xF8, 0xF8}},
        Case{P1984, "2.00", {0xA0}, {0x01, 0xF8, 0xFC}}, Case{P1984, "1.50", {0xB1}, {0x01, 0xFC}},
        Case{P1985, "1.06", {0xB0}, {0xD9, 0x02, 0xFF, 0xFF, 0xFF, 0xFC}},
        Case{P16256, "1.06", {0xA4}, {'+'}}}) {
    Make(ModuleDevice(c.family, c.module));
    EXPECT_EQ(Command(c.query), c.answer) << GetFamilyInfo(c.family).name;
  }
  Make(ModuleDevice(R448));
  EXPECT_EQ(Command({0x38, 0x56}), Ack());
  EXPECT_EQ(Command({0x36, 0xAE}), Ack());
}

TEST_F(DeviceRegistersTest, LiftingP1985ProtectionWipesAndRestartsIntoTheBootLoader) {
  DeviceOptions options = ModuleDevice(P1985);
  options.memoryProtected = true;
  options.program = isp::test::RandomBytes(1985 * 128, 5);
  Make(options);
  EXPECT_NE(Command({0xB0})[0], 0xD9);
  const std::vector<uint8_t> lift{0xB1, 0x45, 0x67, 0x01, 0x23, 0xCD, 0xEF, 0x89,
                                  0xAB, 0x45, 0x67, 0x01, 0x23, 0xCD, 0xEF, 0x89,
                                  0xAB, 0xBB, 0x00, 0x00, 0x00, 0x03, 0xD9};
  EXPECT_EQ(Command(lift),
            std::vector<uint8_t>{'?'});  // no "+": the restarted boot loader's prompt
  EXPECT_FALSE(Device().Flash().FirstDirtyPage().has_value());
  EXPECT_EQ(Command({0xB0})[0], 0xD9);
}

TEST_F(DeviceRegistersTest, LiftingP8064ProtectionTurnsTheAnswerToPlus) {
  DeviceOptions options = ModuleDevice(P8064);
  options.memoryProtected = true;
  Make(options);
  EXPECT_EQ(Command({0xA4}), std::vector<uint8_t>{'-'});
  EXPECT_EQ(Command({0xA5, 0x3B, 0x2A, 0x19, 0x08, 0x7F, 0x6E, 0x5D, 0x4C}), Ack());
  EXPECT_EQ(Command({0xA4}), std::vector<uint8_t>{'+'});
}

}  // namespace
}  // namespace isp::sim
