// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The output reports a USB HID device declares in its report descriptor: how
// long an output report is, report ID byte included, as the device expects
// it written. A pure parser of outside input: it never trusts a length.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace isp {

struct OutputReports {
  // Bytes of each output report by report ID (0: the device numbers none),
  // the report ID byte included.
  std::map<uint8_t, std::size_t> lengths;
  // The longest of them; 0 when the device declares no output report.
  std::size_t Longest() const;
};

struct DescriptorResult {
  std::optional<OutputReports> reports;
  std::string error;  // why there are none
};

DescriptorResult ParseOutputReports(std::span<const uint8_t> descriptor);

}  // namespace isp
