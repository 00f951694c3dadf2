// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of the link framings and the ISP command frame, and which framing
// SendFrame picks for a device type and the port dialog's options.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "support/bytes.h"
#include "support/fake_link.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BytesOf;
using test::Concat;
using test::LinkRig;
using test::WireRecord;

TEST(FrameCodecTest, ExamplesOfTheThreeFramings) {
  // The check runs over flag and data: rol16(0 + 3) = 6, rol16(6 + 0x41) = 0x8E, and NOT 0x8E =
  // 0xFF71, stored high byte first.
  EXPECT_EQ(BuildXnFrame(XnFlag(95), Bytes{0x41}),
            (Bytes{0x58, 0x4E, 0x00, 0x04, 0x03, 0x41, 0xFF, 0x71}));
  EXPECT_EQ(BuildHexLineFrame(Bytes{0x41}), Concat({{0x00}, BytesOf("FLW0" "01" "41" "A2" "X")}));
  // The fifth byte is one more than the message length: 1 for this empty message, 3 for the two
  // bytes in the address test.
  EXPECT_EQ(BuildBusFrame(1, Bytes{}), (Bytes{0xFF, 0xFF, 0x00, 0x01, 0x01, 0xFF, 0x37, 0x7B}));
}

TEST(FrameCodecTest, XnFlagOfType94IsOne) {
  // c: rol16(0 + 1) = 2, rol16(2 + 0x41) = 0x86, NOT c = 0xFF79.
  EXPECT_EQ(BuildXnFrame(XnFlag(94), Bytes{0x41}),
            (Bytes{0x58, 0x4E, 0x00, 0x04, 0x01, 0x41, 0xFF, 0x79}));
  EXPECT_EQ(XnFlag(129), 0x03);
}

TEST(FrameCodecTest, HexLineOfZeroBytesHoldsOnlyOneZeroByte) {
  const Bytes frame = BuildHexLineFrame(Bytes{0x00, 0x00});
  ASSERT_EQ(frame.size(), 14u);  // 10 + 2n
  // Data travels as hex digits, so zero bytes become the characters "00", and the one 0x00 left is
  // the byte that starts the frame. After the five leading bytes come the count "02" and the data
  // "0000".
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x00), 1);
  EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 11), BytesOf("020000"));
  EXPECT_EQ(frame.back(), 'X');
}

TEST(FrameCodecTest, BusFrameCarriesAddressHighByteFirst) {
  const Bytes frame = BuildBusFrame(0x0102, Bytes{0x55, 0x66});
  ASSERT_EQ(frame.size(), 10u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8),
            (Bytes{0xFF, 0xFF, 0x01, 0x02, 0x03, 0xFF, 0x55, 0x66}));
  // The check covers the bytes from the address to the end of the data, without the two leading
  // 0xFF, and stands high byte first in the last two bytes.
  EXPECT_EQ(BusCheck(std::span(frame).subspan(2, 6)), frame[8] << 8 | frame[9]);
}

TEST(FrameCodecTest, PlainIspFrameExamples) {
  // The fourth byte is the command length. From there on a 0x00 is followed by 0x55, as after
  // 0xE2, 0x00 here, which keeps it apart from the closing 0x00, 0x69.
  EXPECT_EQ(BuildPlainIspFrame(Bytes{0x01}),
            (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0xE2, 0x00, 0x55, 0x00, 0x69}));
  EXPECT_EQ(BuildPlainIspFrame(Bytes{0x8A, 0x80, 0xC1}),
            (Bytes{0x00, 0x00, 0x00, 0x03, 0x8A, 0x80, 0xC1, 0x98, 0x5E, 0x00, 0x69}));
  // An empty command is a frame with n = 0, stuffed.
  const Bytes empty = BuildPlainIspFrame(Bytes{});
  EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 5), (Bytes{0x00, 0x00, 0x00, 0x00, 0x55}));
}

struct HexParseCase {
  std::string text;
  std::optional<uint16_t> value;
};

class HexParseTest : public ::testing::TestWithParam<HexParseCase> {};

TEST_P(HexParseTest, ParsesUpperCaseDigitsWithinSixteenBits) {
  // The limit is on the value and not on the number of digits: "0FFFF" passes and "10000" doesn't.
  // Empty text, lower case and letters beyond F give no value.
  EXPECT_EQ(ParseHexDigits(BytesOf(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexParseTest,
                         ::testing::Values(HexParseCase{"001", 1}, HexParseCase{"A2", 0xA2},
                                           HexParseCase{"FFFF", 0xFFFF},
                                           HexParseCase{"0FFFF", 0xFFFF},
                                           HexParseCase{"10000", std::nullopt},
                                           HexParseCase{"4a", std::nullopt},
                                           HexParseCase{"G0", std::nullopt},
                                           HexParseCase{"", std::nullopt}));

// --- SendFrame's choice of framing -----------------------------------------------------

enum class Modules { None, ConverterOnly, ConverterAndOthers };

// An empty expected means that nothing is written at all. The name becomes part of the gtest name,
// so it has to be unique and free of spaces and punctuation.
struct FramingCase {
  const char* name;
  uint16_t deviceType;
  Modules modules;
  bool useRs485;
  bool direct;
  Bytes message;
  Bytes expected;
};

class FramingChoiceTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingChoiceTest, WritesTheFrameOfTheType) {
  const FramingCase& c = GetParam();
  LinkRig rig;
  rig.OpenQuietly();
  // Flag 199 stands for a package for the converter and flag 200 for one for a further module;
  // with both set the converter is one module among several.
  if (c.modules != Modules::None) rig.packages.SetFlag(199, true);
  if (c.modules == Modules::ConverterAndOthers) rig.packages.SetFlag(200, true);
  rig.link.Options() = {c.useRs485, c.direct};
  rig.state.DeviceType = c.deviceType;
  // Bus frames carry this address as 0x00, 0x01 after the two 0xFF bytes.
  rig.state.BusAddress = 1;

  rig.link.SendFrame(c.message, 0);

  EXPECT_EQ(rig.serial.Written(), c.expected);
  // Comparing the bytes alone would miss a frame sent in two pieces, so the number of writes is
  // checked too.
  EXPECT_EQ(rig.serial.Writes().size(), c.expected.empty() ? 0u : 1u) << "one write per frame";
}

const Bytes kBusEmpty{0xFF, 0xFF, 0x00, 0x01, 0x01, 0xFF, 0x37, 0x7B};
const Bytes kHexLine41 = Concat({{0x00}, BytesOf("FLW0" "01" "41" "A2" "X")});

// Type 199 goes out raw when its flag is the only one set and RS-485 is off; changing either
// brings the bus frame. With the direct option types 94 and 129 go raw, whereas type 86 keeps its
// hex line.
INSTANTIATE_TEST_SUITE_P(
    Types, FramingChoiceTest,
    ::testing::Values(
        FramingCase{"DirectConverterIsRaw", 199, Modules::ConverterOnly, false, false, {}, {}},
        FramingCase{"DirectConverterRawBytes", 199, Modules::ConverterOnly, false, false, {0x41}, {0x41}},
        FramingCase{"ConverterWithRs485IsBus", 199, Modules::ConverterOnly, true, false, {}, kBusEmpty},
        FramingCase{"ConverterAmongModulesIsBus", 199, Modules::ConverterAndOthers, false, false, {}, kBusEmpty},
        FramingCase{"ConverterWithoutPackageIsBus", 199, Modules::None, false, false, {}, kBusEmpty},
        FramingCase{"ExpanderIsBus", 200, Modules::None, false, false, {}, kBusEmpty},
        FramingCase{"Type24IsHexLine", 24, Modules::None, false, false, {0x41}, kHexLine41},
        FramingCase{"Type86IsHexLine", 86, Modules::None, false, true, {0x41}, kHexLine41},
        FramingCase{"Type95IsXn", 95, Modules::None, false, false, {0x41},
                    {0x58, 0x4E, 0x00, 0x04, 0x03, 0x41, 0xFF, 0x71}},
        FramingCase{"Type94IsXn", 94, Modules::None, false, false, {0x41},
                    {0x58, 0x4E, 0x00, 0x04, 0x01, 0x41, 0xFF, 0x79}},
        FramingCase{"Type94DirectIsRaw", 94, Modules::None, false, true, {0x41}, {0x41}},
        FramingCase{"Type129DirectIsRaw", 129, Modules::None, false, true, {0x41, 0x42}, {0x41, 0x42}},
        FramingCase{"OtherTypesAreRaw", 5, Modules::None, false, false, {0x00, 0xFF}, {0x00, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectiveTypeTest, OnlyTheDirectBusConverterChanges) {
  LinkRig rig;
  rig.packages.SetFlag(199, true);
  // The converter counts as the direct type while its package flag is the only one set and RS-485
  // is off; switching RS-485 on gives 199 back.
  EXPECT_EQ(rig.link.EffectiveType(199), kDirectBusConverterType);
  EXPECT_EQ(rig.link.EffectiveType(200), 200);
  EXPECT_EQ(rig.link.EffectiveType(5), 5);
  rig.link.Options().useRs485 = true;
  EXPECT_EQ(rig.link.EffectiveType(199), 199);
}

// --- The pause rule ----------------------------------------------------------------------

TEST(SendFramePauseTest, RawFrameWritesTheLastByteAfterThePauseAndDiscardsInput) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 5;
  rig.serial.Feed(Bytes{0x11}, 50);  // arrives during the pause
  const Bytes burst(8, 0xFF);
  const uint32_t start = rig.host.now;

  rig.link.SendFrame(burst, 200);

  const auto writes = rig.serial.Records(WireRecord::Kind::Write);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].bytes, Bytes(7, 0xFF));
  EXPECT_EQ(writes[0].time, start);
  EXPECT_EQ(writes[1].bytes, Bytes{0xFF});
  EXPECT_GE(writes[1].time - start, 200u);
  uint8_t b = 0;
  EXPECT_FALSE(rig.link.ReceiveByte(b)) << "input during the pause is discarded";
}

TEST(SendFramePauseTest, BusFrameAlsoTakesThePause) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 200;
  rig.state.BusAddress = 1;
  rig.link.SendFrame(Bytes{}, 100);
  const auto writes = rig.serial.Records(WireRecord::Kind::Write);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].bytes, Bytes(kBusEmpty.begin(), kBusEmpty.end() - 1));
  // The byte held back is the low half of the check, so the frame isn't complete until the pause
  // is over.
  EXPECT_EQ(writes[1].bytes, Bytes{0x7B});
  EXPECT_GE(writes[1].time - writes[0].time, 100u);
}

TEST(SendFramePauseTest, HexLineAndXnIgnoreThePause) {
  for (uint16_t type : {24, 95}) {
    LinkRig rig;
    rig.OpenQuietly();
    rig.state.DeviceType = type;
    const uint32_t start = rig.host.now;
    rig.link.SendFrame(Bytes{0x41}, 500);
    EXPECT_EQ(rig.serial.Writes().size(), 1u) << "type " << type;
    // An unchanged clock shows that the 500 ms were not waited out, before or after the write.
    EXPECT_EQ(rig.host.now, start) << "type " << type;
  }
}

TEST(SendFramePauseTest, EmptyMessageWithPauseOnlyWaits) {
  LinkRig rig;
  rig.OpenQuietly();
  rig.state.DeviceType = 5;
  const uint32_t start = rig.host.now;
  rig.link.SendFrame(Bytes{}, 200);
  EXPECT_TRUE(rig.serial.Writes().empty());
  // There is no last byte to hold back, but the pause is still kept.
  EXPECT_GE(rig.host.now - start, 200u);
}

TEST(SendFrameTest, ClosedPortWritesNothing) {
  LinkRig rig;
  // Type 95 takes the XN framing and type 5 the raw one, so both ways of writing are tried on a
  // closed port. The empty log also rules out that sending opens the port by itself.
  rig.state.DeviceType = 95;
  rig.link.SendFrame(Bytes{0x41}, 0);
  rig.state.DeviceType = 5;
  rig.link.SendFrame(Bytes{0x41}, 0);
  EXPECT_TRUE(rig.serial.log.empty());
}

}  // namespace
}  // namespace isp
