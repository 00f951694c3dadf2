// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/frame_codec.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "common/text_format.h"
#include "devices/device_types.h"

namespace isp {
namespace {

constexpr std::string_view kHexLineHeader = "FLW0";
constexpr std::string_view kXnHeader = "XN";

uint8_t Rol8(uint8_t v) { return std::rotl(v, 1); }
uint16_t Rol16(uint16_t v) { return std::rotl(v, 1); }

void AppendHex2(std::vector<uint8_t>& out, uint8_t byte) {
  out.push_back(static_cast<uint8_t>(kHexDigits[byte >> 4]));
  out.push_back(static_cast<uint8_t>(kHexDigits[byte & 0x0F]));
}

void AppendHigh16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

std::span<const uint8_t> Capped(std::span<const uint8_t> message) {
  return message.first(std::min(message.size(), kMaxMessageLength));
}

}  // namespace

uint16_t BusCheck(std::span<const uint8_t> bytes) {
  uint16_t c = kBusCheckStart;
  for (uint8_t b : bytes) c = Rol16(static_cast<uint16_t>(c + b));
  return c;
}

std::vector<uint8_t> BuildBusFrame(uint16_t address, std::span<const uint8_t> message) {
  message = Capped(message);
  std::vector<uint8_t> frame{kBusLead, kBusLead};
  frame.reserve(message.size() + kBusOverhead);
  AppendHigh16(frame, address);
  frame.push_back(static_cast<uint8_t>(message.size() + 1));
  frame.push_back(kBusLead);
  frame.insert(frame.end(), message.begin(), message.end());
  // The slice skips the two lead bytes and is summed before the check is appended. Address 0x0102
  // with message 41 gives FF FF 01 02 02 FF 41 6F B0.
  AppendHigh16(frame, BusCheck(std::span(frame).subspan(2)));
  return frame;
}

uint8_t HexLineCheck(std::span<const uint8_t> characters) {
  uint8_t c = kHexLineCheckStart;
  for (uint8_t ch : characters) c = Rol8(static_cast<uint8_t>(c + ch));
  return c;
}

std::vector<uint8_t> BuildHexLineFrame(std::span<const uint8_t> message) {
  message = Capped(message);
  std::vector<uint8_t> frame;
  frame.reserve(kHexLineHeader.size() + 2 * message.size() + 5);
  frame.push_back(0x00);
  for (char ch : kHexLineHeader) frame.push_back(static_cast<uint8_t>(ch));
  // The check covers the length field ("0" and two digits) and the payload digits.
  const std::size_t checkedFrom = frame.size() - 1;
  AppendHex2(frame, static_cast<uint8_t>(message.size()));
  for (uint8_t b : message) AppendHex2(frame, b);
  // Message 41 is summed as the characters "00141", giving A2, so the frame is 00 "FLW00141A2X".
  AppendHex2(frame, HexLineCheck(std::span(frame).subspan(checkedFrom)));
  frame.push_back(kHexLineEnd);
  return frame;
}

std::optional<uint16_t> ParseHexDigits(std::span<const uint8_t> characters) {
  if (characters.empty()) return std::nullopt;
  uint16_t value = 0;
  for (uint8_t ch : characters) {
    // Tested before each digit: "FFFF" passes because only 0xFFF is held before its last digit,
    // while a fifth significant digit fails. Leading zeros do not count.
    if ((value >> 8) > 15) return std::nullopt;  // the next shift would overflow
    const std::size_t digit = kHexDigits.find(static_cast<char>(ch));
    if (digit == std::string_view::npos) return std::nullopt;
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

uint8_t XnFlag(uint16_t deviceType) {
  return TraitsFor(deviceType).Has(kRelayFlagOne) ? kXnFlagOne : kXnFlagOther;
}

std::vector<uint8_t> BuildXnFrame(uint8_t flag, std::span<const uint8_t> message) {
  message = Capped(message);
  std::vector<uint8_t> frame(kXnHeader.begin(), kXnHeader.end());
  // The 3 stands for the flag and the two check bytes. Flag 01 with message 41 gives length 4, c =
  // 0x0086 and check FF 79.
  AppendHigh16(frame, static_cast<uint16_t>(message.size() + 3));
  frame.push_back(flag);
  frame.insert(frame.end(), message.begin(), message.end());
  uint16_t c = 0;
  for (uint8_t b : std::span(frame).subspan(4)) c = Rol16(static_cast<uint16_t>(c + b));
  AppendHigh16(frame, static_cast<uint16_t>(~c));
  return frame;
}

void IspCheckBytes::Add(uint8_t plain) {
  // The two bytes differ in order: a rotates before adding, b rotates last. From the start values,
  // plain 01 gives a = 6C and b = A6.
  a = static_cast<uint8_t>(Rol8(a) + plain + 9);
  b = Rol8(static_cast<uint8_t>((b + 0x5B) ^ plain));
}

// With 55 after every zero, neither 00 00 nor the end mark 00 69 can appear inside the stuffed
// part.
void AppendStuffed(std::vector<uint8_t>& out, uint8_t byte) {
  out.push_back(byte);
  if (byte == 0x00) out.push_back(kStuffByte);
}

std::vector<uint8_t> BuildPlainIspFrame(std::span<const uint8_t> command) {
  command = Capped(command);
  std::vector<uint8_t> frame(std::begin(kIspFrameStart), std::end(kIspFrameStart));
  IspCheckBytes check;
  const auto length = static_cast<uint8_t>(command.size());
  AppendStuffed(frame, length);
  check.Add(length);
  for (uint8_t b : command) {
    AppendStuffed(frame, b);
    // Takes the plain byte, never the 55. An empty command gives 00 00 00, 00 55, 6B A4, 00 69.
    check.Add(b);
  }
  AppendStuffed(frame, check.a);
  AppendStuffed(frame, check.b);
  frame.insert(frame.end(), std::begin(kIspFrameEnd), std::end(kIspFrameEnd));
  return frame;
}

}  // namespace isp
