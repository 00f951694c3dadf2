// SPDX-License-Identifier: GPL-2.0-or-later
// The serial record of keypads 118, 134 and 151, kept by their program at
// 4800: the query FF "#?" CR and its 23-character record, and the serial
// write "#!" S ~S R CR answered "#+" CR, with R the serial-write transform of
// the record's key K, computed here by hand from the transform's own steps.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/device_routes.h"
#include "sim/support/scripted_line.h"
#include "support/line_rates.h"

namespace isp::sim {
namespace {

using scripted::ScriptedLine;

const std::string kQuery = "\xFF#?\r";

// Rounds of: XOR the constant, add the other, rotate left.
uint32_t HandTransform(uint32_t key) {
  const WordTransform& t = BuiltInSharedValues().serialWriteTransform;
  for (int round = 0; round < t.rounds; ++round) {
    key = std::rotl((key ^ t.xorValue) + t.addValue, t.rotate);
  }
  return key;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

struct SerialRecordBench {
  explicit SerialRecordBench(uint16_t type, bool changing = false) {
    DeviceOptions options = DeviceOptionsForType(type);
    options.family = Family::P448;
    options.start = StartMode::NormalFirmware;  // after its update and restart
    options.serialNumber = 70000;
    options.serialKey = 0x12345678;
    options.serialRecordChanges = changing;
    device = MakeSimulatedDevice(options);
    line = std::make_unique<ScriptedLine>(*device);
  }
  std::string Ask(const std::string& text, SerialSettings at = k4800) {
    line->Deliver(std::vector<uint8_t>(text.begin(), text.end()), at);
    line->Advance(1'000'000);
    return line->TakeText();
  }
  std::unique_ptr<SimulatedDevice> device;
  std::unique_ptr<ScriptedLine> line;
};

class DeviceSerialRecordTest : public testing::TestWithParam<uint16_t> {};

TEST_P(DeviceSerialRecordTest, RecordIsReadAndANewSerialNumberWritten) {
  SerialRecordBench bench(GetParam());
  // 70000 = 011170, its complement FEEE8F, then the key.
  EXPECT_EQ(bench.Ask(kQuery), "#+011170FEEE8F12345678\r");
  EXPECT_EQ(bench.line->Sent().back().settings, k4800);
  EXPECT_EQ(bench.Ask(kQuery), "#+011170FEEE8F12345678\r");

  // 1234 = 0004D2, complement FFFB2D.
  EXPECT_EQ(bench.Ask("#!0004D2FFFB2D" + Hex8(HandTransform(0x12345678)) + "\r"), "#+\r");
  EXPECT_EQ(bench.device->Counters().serialWrites, 1u);
  const std::string record = bench.Ask(kQuery);
  ASSERT_EQ(record.size(), 23u);
  EXPECT_EQ(record.substr(0, 14), "#+0004D2FFFB2D");
  EXPECT_NE(record.substr(14, 8), "12345678");  // a new key
  // The old response does not fit the new key.
  EXPECT_TRUE(bench.Ask("#!000001FFFFFE" + Hex8(HandTransform(0x12345678)) + "\r").empty());
  const uint32_t newKey = static_cast<uint32_t>(std::stoul(record.substr(14, 8), nullptr, 16));
  EXPECT_EQ(bench.Ask("#!000001FFFFFE" + Hex8(HandTransform(newKey)) + "\r"), "#+\r");
  EXPECT_EQ(bench.Ask(kQuery).substr(0, 14), "#+000001FFFFFE");
}

INSTANTIATE_TEST_SUITE_P(Keypads, DeviceSerialRecordTest, testing::Values(118, 134, 151));

TEST(DeviceSerialRecord, MalformedQueriesAndWritesGetNoAnswer) {
  SerialRecordBench bench(118);
  const std::string response = Hex8(HandTransform(0x12345678));
  EXPECT_TRUE(bench.Ask("#?\r").empty());                              // without the leading FF
  EXPECT_TRUE(bench.Ask(kQuery, {9600, Parity::None}).empty());        // not its line
  EXPECT_TRUE(bench.Ask("#!0004D2FFFB2C" + response + "\r").empty());  // not the complement
  EXPECT_TRUE(bench.Ask("#!0004D2FFFB2D" + Hex8(HandTransform(0x12345678) ^ 1) + "\r").empty());
  EXPECT_TRUE(bench.Ask("#!0004d2fffb2d" + response + "\r").empty());   // lower case
  EXPECT_TRUE(bench.Ask("#!0004D2FFFB2D" + response + "0\r").empty());  // too long
  EXPECT_EQ(bench.device->Counters().serialWrites, 0u);
  EXPECT_EQ(bench.Ask(kQuery), "#+011170FEEE8F12345678\r");
}

TEST(DeviceSerialRecord, AFaultyRecordChangesAtEveryQuery) {
  SerialRecordBench bench(134, true);
  const std::string first = bench.Ask(kQuery);
  const std::string second = bench.Ask(kQuery);
  ASSERT_EQ(first.size(), 23u);
  ASSERT_EQ(second.size(), 23u);
  EXPECT_NE(first.substr(0, 14), second.substr(0, 14));
}

TEST(DeviceSerialRecord, OtherTypesKeepNoRecord) {
  DeviceOptions options = DeviceOptionsForType(81);
  options.start = StartMode::NormalFirmware;
  options.firmwareSettings = k4800;
  std::unique_ptr<SimulatedDevice> device = MakeSimulatedDevice(options);
  ScriptedLine line(*device);
  line.Deliver(std::vector<uint8_t>(kQuery.begin(), kQuery.end()), k4800);
  line.Settle();
  EXPECT_TRUE(line.TakeSent().empty());
}

}  // namespace
}  // namespace isp::sim
