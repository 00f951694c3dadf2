// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/bus_frame.h"

#include <bit>

namespace isp::sim {
namespace {

constexpr uint8_t kLead = 0xFF;
constexpr uint16_t kCheckStart = 0x1357;
constexpr std::size_t kHeader = 6;    // FF FF, address, LEN, FF
constexpr std::size_t kMostBytes = 255;

uint16_t Check(std::span<const uint8_t> bytes) {
  uint16_t c = kCheckStart;
  // The sum is cut to 16 bits before it is rotated: from the start value, byte 0x01 gives 0x1358
  // and then 0x26B0.
  for (uint8_t b : bytes) c = std::rotl(static_cast<uint16_t>(c + b), 1);
  return c;
}

}  // namespace

std::vector<uint8_t> EncodeBusFrame(uint16_t address, std::span<const uint8_t> message) {
  std::vector<uint8_t> frame;
  frame.reserve(message.size() + kHeader + 2);
  frame.push_back(kLead);
  frame.push_back(kLead);
  frame.push_back(static_cast<uint8_t>(address >> 8));
  frame.push_back(static_cast<uint8_t>(address));
  // LEN also counts the FF after it, so a one-byte message gives LEN 2 and a frame of 9 bytes, LEN
  // + 7. It is a single byte, so a message may have at most 254.
  frame.push_back(static_cast<uint8_t>(message.size() + 1));
  frame.push_back(kLead);
  for (uint8_t b : message) frame.push_back(b);
  const uint16_t check = Check(std::span<const uint8_t>(frame).subspan(2));
  frame.push_back(static_cast<uint8_t>(check >> 8));
  frame.push_back(static_cast<uint8_t>(check));
  return frame;
}

std::optional<BusFrame> BusFrameReader::Push(uint8_t byte) {
  // The buffer holds at most 255 bytes, so the longest frame that can complete here has LEN 248.
  if (buffer_.size() >= kMostBytes) buffer_.clear();
  buffer_.push_back(byte);
  // A frame starts at the last FF FF before a byte that is not FF.
  while ((buffer_.size() >= 2 && (buffer_[0] != kLead || buffer_[1] != kLead)) ||
         (buffer_.size() >= 3 && buffer_[2] == kLead && buffer_[0] == kLead && buffer_[1] == kLead)) {
    buffer_.erase(buffer_.begin());
  }
  if (buffer_.size() < kHeader + 1) return std::nullopt;
  const std::size_t length = buffer_[4];
  if (buffer_.size() != length + 7) return std::nullopt;
  std::vector<uint8_t> frame;
  // The swap empties the buffer whatever the checks below decide, so a refused frame is dropped
  // whole and not searched for another start.
  frame.swap(buffer_);
  const uint16_t check = Check(std::span<const uint8_t>(frame).subspan(2, length + 3));
  const uint16_t stated = static_cast<uint16_t>(frame[length + 5] << 8 | frame[length + 6]);
  // LEN 0 must be refused here, as the message size below is LEN - 1.
  if (length < 1 || frame[5] != kLead || check != stated) {
    ++refused_;
    return std::nullopt;
  }
  BusFrame out;
  out.address = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
  out.message.assign(frame.begin() + kHeader, frame.begin() + static_cast<std::ptrdiff_t>(kHeader + length - 1));
  return out;
}

}  // namespace isp::sim
