// SPDX-License-Identifier: GPL-2.0-or-later
// The output report lengths a device declares, from its report descriptor.

#include <gtest/gtest.h>

#include <vector>

#include "host/report_descriptor.h"

namespace isp {
namespace {

// A vendor page with one 63-byte output report of ID 1 and an input of the same size.
const std::vector<uint8_t> kFramedDevice = {
    0x06, 0x00, 0xFF,  // usage page (vendor)
    0x09, 0x01,        // usage
    0xA1, 0x01,        // collection (application)
    0x85, 0x01,        //   report ID 1
    0x75, 0x08,        //   report size 8
    0x95, 0x3F,        //   report count 63
    0x09, 0x01, 0x81, 0x02,  // input
    0x09, 0x01, 0x91, 0x02,  // output
    0xC0,
};

// Two output reports: ID 1 of 32 bytes, ID 2 of 132 bytes (a two-byte count).
const std::vector<uint8_t> kPlainDevice = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
    0x85, 0x01, 0x75, 0x08, 0x95, 0x20, 0x09, 0x01, 0x91, 0x02,
    0x85, 0x02, 0x75, 0x08, 0x96, 0x84, 0x00, 0x09, 0x01, 0x91, 0x02,
    0xC0,
};

struct DescriptorCase {
  const char* name;
  std::vector<uint8_t> descriptor;
  bool ok;
  std::size_t longest;
};

class Descriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptor, LongestOutputReport) {
  const DescriptorResult result = ParseOutputReports(GetParam().descriptor);
  ASSERT_EQ(result.reports.has_value(), GetParam().ok) << result.error;
  if (result.reports) {
    EXPECT_EQ(result.reports->Longest(), GetParam().longest);
  }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> d, std::size_t n) {
  d.resize(d.size() - n);
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Descriptor,
    ::testing::Values(
        DescriptorCase{"framed", kFramedDevice, true, 64}, DescriptorCase{"plain", kPlainDevice, true, 133},
        // No report IDs: the leading zero is still written.
        DescriptorCase{"unnumbered", {0x75, 0x08, 0x95, 0x08, 0x91, 0x02}, true, 9},
        // Bits round up to whole bytes.
        DescriptorCase{"bits", {0x85, 0x03, 0x75, 0x01, 0x95, 0x0C, 0x91, 0x02}, true, 3},
        DescriptorCase{"input only", {0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02}, true, 0},
        // Push keeps the size and count for the output after the pop.
        DescriptorCase{"push pop", {0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x20, 0x81, 0x02, 0xB4, 0x91, 0x02}, true, 5},
        DescriptorCase{"long item skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02}, true, 3},
        DescriptorCase{"item cut short", Cut(kPlainDevice, 6), false, 0},
        DescriptorCase{"count cut short", {0x75, 0x08, 0x96, 0x84}, false, 0},
        DescriptorCase{"long item cut short", {0xFE, 0x05, 0x10, 0x00}, false, 0},
        DescriptorCase{"pop without push", {0xB4}, false, 0},
        DescriptorCase{"report ID zero", {0x85, 0x00}, false, 0},
        DescriptorCase{"huge report", {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02}, false, 0},
        DescriptorCase{"mixed numbering", {0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0x85, 0x01, 0x91, 0x02}, false, 0},
        DescriptorCase{"empty", {}, true, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST(DescriptorLengths, ByReportId) {
  const DescriptorResult result = ParseOutputReports(kPlainDevice);
  ASSERT_TRUE(result.reports);
  EXPECT_EQ(result.reports->lengths.at(1), 33u);
  EXPECT_EQ(result.reports->lengths.at(2), 133u);
}

}  // namespace
}  // namespace isp
