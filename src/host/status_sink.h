// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status panel seam: one line per step with its result at the right end,
// and a progress figure on the current line.

#include <cstdint>
#include <string_view>

namespace isp {

// Attribute bits of a result: red, green, blue, bold.
enum StatusAttribute : uint8_t {
  kAttrRed = 1,
  kAttrGreen = 2,
  kAttrBlue = 4,
  kAttrBold = 8,
  kAttrError = kAttrRed | kAttrBold,       // 9
  kAttrSuccess = kAttrGreen | kAttrBold,   // 10
  kAttrIdentifier = kAttrBlue | kAttrBold, // 12
};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void Clear() = 0;                                             // EKclear
  virtual void Add(std::string_view text) = 0;                          // EKadd
  virtual void Status(std::string_view text, int minWidth, uint8_t attributes) = 0;  // EKstatus
  virtual void Progress(uint32_t done, uint32_t total, uint32_t step) = 0;          // EKprogress
  virtual void Title(std::string_view text) = 0;
};

}  // namespace isp
