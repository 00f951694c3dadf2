// SPDX-License-Identifier: GPL-2.0-or-later
// The HID report coding against the examples the devices are held to: one
// table for the framed encoder, one for reassembly, and the plain reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "hid/hid_names.h"
#include "hid/hid_reports.h"
#include "link/frame_codec.h"
#include "support/bytes.h"

namespace isp {
namespace {

using test::Concat;

// Counting bytes show a lost, doubled or swapped byte at once. The sizes and starts used here
// never wrap round to 0, so payload cannot be mistaken for padding.
std::vector<uint8_t> Iota(std::size_t count, uint8_t first = 1) {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// An input report of a framed device: 01, sequence, 62 data bytes.
std::vector<uint8_t> Report(uint8_t sequence, std::vector<uint8_t> data, uint8_t id = kHidReportId) {
  // Short data is filled with zeros and longer data is cut, so the report always has its full
  // size, as a device would send it.
  std::vector<uint8_t> report = {id, sequence};
  data.resize(kFramedReportData, 0);
  report.insert(report.end(), data.begin(), data.end());
  return report;
}

struct EncodeCase {
  const char* name;
  std::size_t payloadSize;
  bool marker;
  // The byte expected at index 1 of each report: a count from 0, with 0x80 added on the last one.
  // Three reports give 0x00, 0x01, 0x82.
  std::vector<uint8_t> sequences;
  std::vector<uint8_t> lengthBytes;  // the first report's bytes 2 and 3
};

class FramedEncode : public ::testing::TestWithParam<EncodeCase> {};

// Strips the ID and sequence byte from every report and joins the rest, so the length, payload and
// padding can be checked as one stream, wherever the report borders fall.
TEST_P(FramedEncode, ReportsCarryLengthSequenceAndPayload) {
  const EncodeCase& c = GetParam();
  const std::vector<uint8_t> payload = Iota(c.payloadSize, 0x10);
  // FramedReports clears the flag it is given, so it needs a variable of its own; the case itself
  // is const.
  bool marker = c.marker;
  const std::vector<FramedReport> reports = FramedReports(payload, marker);
  EXPECT_FALSE(marker) << "the marker is used once";
  // Must stop the test on a mismatch, since the loop below indexes the expected sequences by
  // report number.
  ASSERT_EQ(reports.size(), c.sequences.size());
  std::vector<uint8_t> carried;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i][0], kHidReportId);
    EXPECT_EQ(reports[i][1], c.sequences[i]) << "report " << i;
    carried.insert(carried.end(), reports[i].begin() + 2, reports[i].end());
  }
  EXPECT_EQ(carried[0], c.lengthBytes[0]);
  EXPECT_EQ(carried[1], c.lengthBytes[1]);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), carried.begin() + 2));
  // For 70 bytes, two reports carry 124: 2 of length, 70 of payload and 52 zeros.
  EXPECT_TRUE(std::all_of(carried.begin() + 2 + static_cast<std::ptrdiff_t>(payload.size()),
                          carried.end(), [](uint8_t b) { return b == 0; }))
      << "zeros after the payload";
}

// A report carries 62 bytes and the first gives 2 of them to the length, high byte first, so 60
// payload bytes fit one report and 61 need two. With the marker, 0xFF 0xFF stands in place of the
// length, while the sequence bytes stay the same.
INSTANTIATE_TEST_SUITE_P(
    Table, FramedEncode,
    ::testing::Values(EncodeCase{"ten", 10, false, {0x80}, {0x00, 0x0A}},
                      EncodeCase{"seventy", 70, false, {0x00, 0x81}, {0x00, 0x46}},
                      EncodeCase{"sixty fits one", 60, false, {0x80}, {0x00, 0x3C}},
                      EncodeCase{"sixty-one needs two", 61, false, {0x00, 0x81}, {0x00, 0x3D}},
                      EncodeCase{"three", 150, false, {0x00, 0x01, 0x82}, {0x00, 0x96}},
                      EncodeCase{"empty with marker", 0, true, {0x80}, {0xFF, 0xFF}},
                      EncodeCase{"marker keeps the sequence", 70, true, {0x00, 0x81}, {0xFF, 0xFF}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so blanks and the
      // hyphen in "sixty-one" are replaced. The cast is needed because isalnum is undefined for
      // negative char values.
      std::string name = info.param.name;
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The second argument asks for the frame, the third for the lead byte. Without the frame the lead
// is ignored and the command goes out unchanged.
TEST(FramedPayload, FramingWrapsTheCommandInThePlainFrameBehindTheLead) {
  const std::vector<uint8_t> command = {0x59};
  EXPECT_EQ(FramedPayload(command, false, true), command);
  const std::vector<uint8_t> frame = BuildPlainIspFrame(command);
  EXPECT_EQ(FramedPayload(command, true, false), frame);
  std::vector<uint8_t> led = {kHidLeadByte};
  led.insert(led.end(), frame.begin(), frame.end());
  EXPECT_EQ(FramedPayload(command, true, true), led);
}

// Commands up to 32 bytes take the short report's ID, and 33 is the first length to take the long
// one. The output length counts the ID byte, so 33 bytes in a report of 65 leave 31 zeros.
TEST(PlainReport, IdFollowsTheCommandLengthAndPadsToTheOutputLength) {
  const std::vector<uint8_t> r32 = PlainReport(Iota(32), 65);
  EXPECT_EQ(r32[0], kHidReportId);
  EXPECT_EQ(r32.size(), 65u);
  const std::vector<uint8_t> r33 = PlainReport(Iota(33), 65);
  EXPECT_EQ(r33[0], kLongPlainReportId);
  EXPECT_EQ(std::vector<uint8_t>(r33.begin() + 1, r33.begin() + 34), Iota(33));
  EXPECT_TRUE(std::all_of(r33.begin() + 34, r33.end(), [](uint8_t b) { return b == 0; }));
  // A device whose reports are shorter than the command still gets all of it.
  EXPECT_EQ(PlainReport(Iota(40), 8).size(), 41u);
}

// A sequence of input reports and the messages they must give, in order.
struct ReassemblyCase {
  const char* name;
  std::vector<std::vector<uint8_t>> reports;
  std::vector<std::vector<uint8_t>> messages;
};

class Reassembly : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(Reassembly, GivesExactlyTheExpectedMessages) {
  // One object takes all reports of a case, so what an earlier report left behind affects the
  // later ones.
  FramedReassembly reassembly;
  std::vector<std::vector<uint8_t>> got;
  for (const auto& report : GetParam().reports) {
    // Feed gives a message only when a report completes one. Collecting them all makes an
    // unexpected extra message fail as surely as a missing one.
    if (auto message = reassembly.Feed(report)) got.push_back(message->bytes);
  }
  EXPECT_EQ(got, GetParam().messages);
}

const std::vector<uint8_t> kLong = Iota(130, 0x20);  // three reports' worth: 2 + 130 bytes
// Cuts a piece from the stream that carries kLong: two length bytes, then the data. An offset past
// the first piece is therefore 2 ahead of the index in kLong: 62 starts at byte 60, and 124 at
// byte 122 with only 8 bytes left, which Report fills up. The offset must be 0 or at least 2, and
// kLong must stay below 256 bytes because the high length byte is fixed at 0.
std::vector<uint8_t> LongPart(std::size_t from, std::size_t count) {
  std::vector<uint8_t> part;
  part.reserve(count);
  if (from == 0) {
    part.push_back(0x00);
    part.push_back(static_cast<uint8_t>(kLong.size()));
  }
  const std::size_t start = from == 0 ? 0 : from - 2;
  const std::size_t n = from == 0 ? count - 2 : count;
  part.insert(part.end(), kLong.begin() + static_cast<std::ptrdiff_t>(start),
              kLong.begin() + static_cast<std::ptrdiff_t>(std::min(start + n, kLong.size())));
  return part;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Reassembly,
    ::testing::Values(
        ReassemblyCase{"one report", {Report(0x80, {0x00, 0x03, 0x41, 0x42, 0x43})}, {{0x41, 0x42, 0x43}}},
        ReassemblyCase{"three reports",
                       {Report(0x00, LongPart(0, 62)), Report(0x01, LongPart(62, 62)), Report(0x82, LongPart(124, 62))},
                       {kLong}},
        ReassemblyCase{"first report repeated restarts",
                       {Report(0x00, {0x00, 0x70, 0xEE}), Report(0x00, LongPart(0, 62)),
                        Report(0x01, LongPart(62, 62)), Report(0x82, LongPart(124, 62))},
                       {kLong}},
        ReassemblyCase{"wrong report ID dropped", {Report(0x80, {0x00, 0x01, 0x41}, 2)}, {}},
        ReassemblyCase{"short report dropped", {std::vector<uint8_t>{1, 0x80, 0x00, 0x01, 0x41}}, {}},
        ReassemblyCase{"out of order dropped",
                       {Report(0x00, {0x00, 0x64}), Report(0x82, {0x55})}, {}},
        ReassemblyCase{"repeated middle report dropped",
                       {Report(0x00, LongPart(0, 62)), Report(0x01, LongPart(62, 62)),
                        Report(0x01, std::vector<uint8_t>(62, 0x99)), Report(0x82, LongPart(124, 62))},
                       {kLong}},
        ReassemblyCase{"a fourth report is dropped and the message never completes",
                       {Report(0x00, {0x01, 0x00}), Report(0x01, {}), Report(0x02, {}), Report(0x83, {})},
                       {}},
        ReassemblyCase{"a length beyond the reports is cut to what they carried",
                       {Report(0x80, Concat({{0x01, 0x00}, std::vector<uint8_t>(60, 0x33)}))},
                       {std::vector<uint8_t>(60, 0x33)}},
        ReassemblyCase{"next message after a complete one",
                       {Report(0x80, {0x00, 0x01, 0x2B}), Report(0x80, {0x00, 0x02, 0x3F, 0x3F})},
                       {{0x2B}, {0x3F, 0x3F}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The report ID fixes the message size for the short and long reports, whatever the text inside.
// ID 7 is neither, so its message is simply the bytes behind the ID.
TEST(PlainInput, AvailableBytesFollowTheReportId) {
  std::vector<uint8_t> one = {kHidReportId};
  const std::string text = "W1.05\x8a\x8a";
  const std::vector<uint8_t> w(text.begin(), text.end());
  one.insert(one.end(), w.begin(), w.end());
  one.resize(33, 0);
  const auto m1 = PlainInput(one);
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->bytes.size(), kShortPlainInput);
  EXPECT_TRUE(std::equal(w.begin(), w.end(), m1->bytes.begin()));

  std::vector<uint8_t> two(133, 0x44);
  two[0] = kLongPlainReportId;
  ASSERT_TRUE(PlainInput(two));
  EXPECT_EQ(PlainInput(two)->bytes.size(), kLongPlainInput);

  const std::vector<uint8_t> other = {7, 1, 2, 3};
  EXPECT_EQ(PlainInput(other)->bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// Only two data bytes arrive, yet the message has its full size; the rest must be zeros, so that
// nothing of an earlier report can show up in it.
TEST(PlainInput, ShortReportIsPaddedWithZerosNotOldBytes) {
  const std::vector<uint8_t> shortReport = {kHidReportId, 'W', '1'};
  const auto m = PlainInput(shortReport);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->bytes.size(), kShortPlainInput);
  EXPECT_EQ(m->bytes[0], 'W');
  EXPECT_TRUE(std::all_of(m->bytes.begin() + 2, m->bytes.end(), [](uint8_t b) { return b == 0; }));
}

// The letters before the equals sign name the values behind it, in the same order. Vendor and
// product are written as four lower-case hex digits, so product 105 reads 0069; an empty string
// loses both its letter and its place.
TEST(DeviceName, LettersAndStringsOnlyForWhatTheDeviceHas) {
  HidDeviceInfo d;
  d.vendorId = 0x35af;
  d.productId = 105;
  d.product = "name";
  d.serial = "serial";
  EXPECT_EQ(DeviceName(d), "V/I/N/S = 35af 0069 name serial");
  d.manufacturer = "maker";
  EXPECT_EQ(DeviceName(d), "V/I/N/S/M = 35af 0069 name serial maker");
  HidDeviceInfo bare;
  bare.vendorId = 1;
  bare.productId = 0xABCD;
  EXPECT_EQ(DeviceName(bare), "V/I = 0001 abcd");
}

// With an empty package set, type 100 maps to product 105 and 142 to itself. A device is wanted
// only if vendor and product both match, so the last check fails on the vendor alone.
TEST(WantedProducts, TypeHundredIsLookedForAsItsModuleAndCompanionSetsWin) {
  PackageSet none;
  EXPECT_EQ(WantedProducts(100, none), std::vector<uint16_t>{105});
  EXPECT_EQ(WantedProducts(142, none), std::vector<uint16_t>{142});
  HidDeviceInfo other;
  other.vendorId = 0x35af;
  other.productId = 106;
  EXPECT_FALSE(IsWanted(other, 0x35af, WantedProducts(105, none)));
  other.productId = 105;
  EXPECT_TRUE(IsWanted(other, 0x35af, WantedProducts(105, none)));
  EXPECT_FALSE(IsWanted(other, 0x35b0, WantedProducts(105, none)));
}

}  // namespace
}  // namespace isp
