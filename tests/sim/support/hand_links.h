// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tool's link framings written out by hand for the device tests, kept
// apart from the device's own readers on purpose: the hex line
// 00 "FLW0" hex2(n) hex2(bytes) hex2(check) "X" and the XN frame
// "XN" L F message ~c.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace isp::sim::scripted {

inline std::string Hex2(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0xF]};
}

// c = 7; for every character of the length field and the payload digits, c = rol8(c + ch).
inline uint8_t HandHexCheck(const std::string& characters) {
  uint8_t c = 7;
  for (char ch : characters) {
    const uint8_t sum = static_cast<uint8_t>(c + static_cast<uint8_t>(ch));
    c = static_cast<uint8_t>(sum << 1 | sum >> 7);
  }
  return c;
}

inline std::vector<uint8_t> HandHexLine(std::span<const uint8_t> message) {
  std::string counted = "0";
  counted += Hex2(static_cast<uint8_t>(message.size()));
  for (uint8_t b : message) counted += Hex2(b);
  const std::string text = "FLW" + counted + Hex2(HandHexCheck(counted)) + "X";
  std::vector<uint8_t> line{0x00};
  line.insert(line.end(), text.begin(), text.end());
  return line;
}

// The device's answer as the tool's decoder takes it: 00 "fl" three length
// digits, the bytes, the check, "X".
inline std::vector<uint8_t> HandHexReply(std::span<const uint8_t> answer) {
  std::string counted = "0";
  counted += Hex2(static_cast<uint8_t>(answer.size()));
  for (uint8_t b : answer) counted += Hex2(b);
  const std::string text = "fl" + counted + Hex2(HandHexCheck(counted)) + "X";
  std::vector<uint8_t> line{0x00};
  line.insert(line.end(), text.begin(), text.end());
  return line;
}

// c = 0; for F and every message byte, c = rol16(c + byte); the frame carries ~c, high byte first.
inline std::vector<uint8_t> HandXnFrame(uint8_t flag, std::span<const uint8_t> message) {
  uint16_t c = 0;
  auto step = [&c](uint8_t b) {
    const uint16_t sum = static_cast<uint16_t>(c + b);
    c = static_cast<uint16_t>(sum << 1 | sum >> 15);
  };
  step(flag);
  for (uint8_t b : message) step(b);
  const uint16_t length = static_cast<uint16_t>(message.size() + 3);
  std::vector<uint8_t> frame;
  frame.reserve(message.size() + 7);
  for (uint8_t b : {uint8_t{'X'}, uint8_t{'N'}, static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length), flag}) {
    frame.push_back(b);
  }
  for (uint8_t b : message) frame.push_back(b);
  frame.push_back(static_cast<uint8_t>(~c >> 8));
  frame.push_back(static_cast<uint8_t>(~c));
  return frame;
}

// Every byte of `message` in an XN frame of its own.
inline std::vector<std::vector<uint8_t>> HandXnBytewise(uint8_t flag,
                                                        std::span<const uint8_t> message) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint8_t b : message) frames.push_back(HandXnFrame(flag, std::span<const uint8_t>(&b, 1)));
  return frames;
}

}  // namespace isp::sim::scripted
