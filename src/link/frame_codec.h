// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The bytes of the COM link framings and of the ISP command frame, as pure
// functions: the bus framing of the expanders, the hex-line framing, the XN
// framing, and the check bytes and zero stuffing of the ISP command frame.
// The link sends them; the receiver checks replies with the same checks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace isp {

// A message or frame never exceeds this many bytes; framings that carry the
// length use only the first kMaxMessageLength bytes of a longer message.
inline constexpr std::size_t kMaxMessageLength = 255;

// --- Bus framing -------------------------------------------------------------------

inline constexpr uint8_t kBusLead = 0xFF;
inline constexpr uint16_t kBusCheckStart = 0x1357;
inline constexpr std::size_t kBusOverhead = 8;  // FF FF, address, LEN, FF, check

// c = 0x1357; c = rol16(c + byte) for every byte.
uint16_t BusCheck(std::span<const uint8_t> bytes);

// FF FF, address high and low, LEN = n + 1, FF, message, check high and low;
// the check runs over the address, LEN, the FF and the message.
std::vector<uint8_t> BuildBusFrame(uint16_t address, std::span<const uint8_t> message);

// --- Hex-line framing ----------------------------------------------------------------

inline constexpr uint8_t kHexLineCheckStart = 7;
inline constexpr uint8_t kHexLineEnd = 'X';

// c = 7; c = rol8(c + character) for every character.
uint8_t HexLineCheck(std::span<const uint8_t> characters);

// 00, "FLW0", hex2(n), hex2 of each byte, hex2(check), "X"; the check runs over
// "0", the two length digits and the payload digits.
std::vector<uint8_t> BuildHexLineFrame(std::span<const uint8_t> message);

// Upper-case hexadecimal digits into a 16-bit value; none for an empty text,
// any other character, or a value that would not fit 16 bits.
std::optional<uint16_t> ParseHexDigits(std::span<const uint8_t> characters);

// --- XN framing ----------------------------------------------------------------------

inline constexpr uint8_t kXnFlagOne = 0x01;
inline constexpr uint8_t kXnFlagOther = 0x03;

// The flag byte F of the device type's relay frames: 0x01 or 0x03.
uint8_t XnFlag(uint16_t deviceType);

// "XN", L = n + 3 high and low, F, message, NOT c high and low, where
// c = 0; c = rol16(c + byte) over F and the message.
std::vector<uint8_t> BuildXnFrame(uint8_t flag, std::span<const uint8_t> message);

// --- ISP command frame -----------------------------------------------------------------

inline constexpr uint8_t kIspFrameStart[] = {0x00, 0x00, 0x00};
inline constexpr uint8_t kIspFrameEnd[] = {0x00, 0x69};
inline constexpr uint8_t kStuffByte = 0x55;

// The two check bytes of an ISP command frame, fed with every plain byte (the
// length and each command byte, before scrambling).
struct IspCheckBytes {
  uint8_t a = 0x31;
  uint8_t b = 0xF7;
  void Add(uint8_t plain);
};

// Appends the byte and, when it is 0x00, the stuffing byte 0x55 after it.
void AppendStuffed(std::vector<uint8_t>& out, uint8_t byte);

// The whole ISP command frame of a command without scrambling, in one piece:
// 00 00 00, n and the command stuffed, A and B stuffed, 00 69. A command
// longer than 255 bytes is cut to 255.
std::vector<uint8_t> BuildPlainIspFrame(std::span<const uint8_t> command);

}  // namespace isp
