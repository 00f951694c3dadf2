// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/hex_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "sim/check_rotation.h"
#include "sim/upper_hex.h"

namespace isp::sim {

namespace {

constexpr uint8_t kHexLineStart = 0x00;
constexpr std::string_view kToolPrefix = "FLW";
constexpr std::string_view kReplyPrefix = "fl";
constexpr char kHexLineEnd = 'X';
constexpr std::size_t kLengthDigits = 3;
constexpr std::size_t kCheckDigits = 2;
constexpr uint8_t kCheckSeed = 7;
// The tool's longest line: prefix, length, 255 bytes, check, end.
constexpr std::size_t kLongestToolLine =
    kToolPrefix.size() + kLengthDigits + 2 * 255 + kCheckDigits + 1;

void PutHex(std::string& out, uint32_t value, std::size_t digits) {
  for (std::size_t i = digits; i-- > 0;) out.push_back(kUpperHexDigits[(value >> (4 * i)) & 0xF]);
}

}  // namespace

// The digits enter as characters, not as values, and the sum wraps at eight bits before it is
// rotated. For a line without bytes, "000" takes the check through 07, 6E, 3D and DA.
uint8_t HexLineCheck(std::string_view digits) {
  uint8_t c = kCheckSeed;
  for (char digit : digits) c = Rol8(static_cast<uint8_t>(c + static_cast<uint8_t>(digit)));
  return c;
}

HexLineReader::Event HexLineReader::Push(uint8_t byte) {
  if (byte == kHexLineStart) {
    inLine_ = true;
    line_.clear();
    return Event::None;
  }
  if (!inLine_) return Event::None;
  line_.push_back(static_cast<char>(byte));
  if (byte != kHexLineEnd && line_.size() < kLongestToolLine) return Event::None;
  inLine_ = false;
  return Decode() ? Event::Line : Event::Rejected;
}

bool HexLineReader::Decode() {
  const std::string_view line = line_;
  const std::size_t fixed = kToolPrefix.size() + kLengthDigits + kCheckDigits + 1;
  if (line.size() < fixed || !line.starts_with(kToolPrefix) || line.back() != kHexLineEnd) {
    return false;
  }
  const std::optional<uint32_t> length = ParseUpperHex(line.substr(kToolPrefix.size(), kLengthDigits));
  if (!length || fixed + 2 * std::size_t{*length} != line.size()) return false;
  const std::string_view digits = line.substr(kToolPrefix.size(), kLengthDigits + 2 * *length);
  const std::optional<uint32_t> check = ParseUpperHex(line.substr(line.size() - 1 - kCheckDigits, kCheckDigits));
  if (!check || *check != HexLineCheck(digits)) return false;
  payload_.clear();
  for (std::size_t at = kLengthDigits; at < digits.size(); at += 2) {
    const std::optional<uint32_t> byte = ParseUpperHex(digits.substr(at, 2));
    if (!byte) return false;
    payload_.push_back(static_cast<uint8_t>(*byte));
  }
  return true;
}

std::vector<uint8_t> HexReplyLines(std::span<const uint8_t> answer) {
  std::vector<uint8_t> out;
  for (std::size_t from = 0; from < answer.size(); from += kHexLineMaxPayload) {
    const std::span<const uint8_t> part =
        answer.subspan(from, std::min(kHexLineMaxPayload, answer.size() - from));
    std::string digits;
    PutHex(digits, static_cast<uint32_t>(part.size()), kLengthDigits);
    for (uint8_t byte : part) PutHex(digits, byte, 2);
    out.push_back(kHexLineStart);
    out.insert(out.end(), kReplyPrefix.begin(), kReplyPrefix.end());
    out.insert(out.end(), digits.begin(), digits.end());
    std::string check;
    PutHex(check, HexLineCheck(digits), kCheckDigits);
    out.insert(out.end(), check.begin(), check.end());
    out.push_back(static_cast<uint8_t>(kHexLineEnd));
  }
  return out;
}

}  // namespace isp::sim
