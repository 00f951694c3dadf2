// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/report_descriptor.h"

#include <algorithm>
#include <vector>

namespace isp {
namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
constexpr uint8_t kMainOutput = 0x9;
constexpr uint8_t kGlobalReportSize = 0x7;
constexpr uint8_t kGlobalReportId = 0x8;
constexpr uint8_t kGlobalReportCount = 0x9;
constexpr uint8_t kGlobalPush = 0xA;
constexpr uint8_t kGlobalPop = 0xB;
constexpr uint8_t kLongItem = 0xFE;
// Deeper nesting than any device needs is taken for a broken descriptor.
constexpr std::size_t kMaxPushDepth = 16;
// No report is longer than the kernel's largest (16 KiB).
constexpr uint64_t kMaxReportBits = 16384ull * 8;

struct Globals {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

}  // namespace

std::size_t OutputReports::Longest() const {
  std::size_t longest = 0;
  for (const auto& [id, length] : lengths) longest = std::max(longest, length);
  return longest;
}

DescriptorResult ParseOutputReports(std::span<const uint8_t> d) {
  Globals globals;
  std::vector<Globals> stack;
  std::map<uint8_t, uint64_t> bits;
  bool numbered = false;
  std::size_t i = 0;
  while (i < d.size()) {
    const uint8_t prefix = d[i];
    if (prefix == kLongItem) {
      if (i + 1 >= d.size()) return {std::nullopt, "long item cut short"};
      const std::size_t size = d[i + 1];
      if (d.size() - i < 3 + size) return {std::nullopt, "long item cut short"};
      i += 3 + size;
      continue;
    }
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (d.size() - i - 1 < size) return {std::nullopt, "item cut short"};
    uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k) value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    i += 1 + size;
    if (type == kGlobal) {
      switch (tag) {
        case kGlobalReportSize: globals.reportSize = value; break;
        case kGlobalReportCount: globals.reportCount = value; break;
        case kGlobalReportId:
          if (value == 0 || value > 255) return {std::nullopt, "report ID out of range"};
          globals.reportId = static_cast<uint8_t>(value);
          numbered = true;
          break;
        case kGlobalPush:
          if (stack.size() >= kMaxPushDepth) return {std::nullopt, "push nested too deep"};
          stack.push_back(globals);
          break;
        case kGlobalPop:
          if (stack.empty()) return {std::nullopt, "pop without push"};
          globals = stack.back();
          stack.pop_back();
          break;
        default: break;
      }
    } else if (type == kMain && tag == kMainOutput) {
      uint64_t& total = bits[globals.reportId];
      total += static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
      if (total > kMaxReportBits) return {std::nullopt, "output report too large"};
    }
  }
  if (numbered && bits.count(0) != 0) return {std::nullopt, "numbered and unnumbered reports mixed"};
  OutputReports reports;
  for (const auto& [id, count] : bits) reports.lengths[id] = 1 + static_cast<std::size_t>((count + 7) / 8);
  return {reports, {}};
}

}  // namespace isp
