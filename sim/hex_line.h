// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The hex-line link of some communication modules, seen from the device. The
// tool sends each message as one line: 00, "FLW", three hex digits of the
// length, two upper-case hex digits a byte, two digits of the check, "X". The
// device answers in lines of the same kind: 00, "fl", three length digits,
// the bytes, the check, "X". The check starts at 7 and takes every length and
// byte digit in turn: c = rol8(c + digit).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace isp::sim {

class HexLineReader {
 public:
  enum class Event : uint8_t { None, Line, Rejected };

  // A 00 byte always starts a new line; "X" ends it.
  Event Push(uint8_t byte);
  // The bytes of the last good line.
  const std::vector<uint8_t>& Payload() const { return payload_; }

 private:
  bool Decode();

  bool inLine_ = false;
  std::string line_;  // after the 00 byte
  std::vector<uint8_t> payload_;
};

// The longest answer one reply line carries; longer answers take several lines.
constexpr std::size_t kHexLineMaxPayload = 255;

// `answer` as reply lines, one per kHexLineMaxPayload bytes.
std::vector<uint8_t> HexReplyLines(std::span<const uint8_t> answer);

// The check over the digits of a line's length and bytes.
uint8_t HexLineCheck(std::string_view digits);

}  // namespace isp::sim
