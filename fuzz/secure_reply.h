// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device's secure reply, made the device's way (the simulator's CRC and
// cipher), so the fuzz targets and their seeds hold replies the tool must take.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/secure_message.h"
#include "sim/secure_entry.h"

namespace isp::fuzz {

inline std::vector<uint8_t> SecureDeviceReply(std::span<const uint8_t> payload, std::span<const uint8_t> key,
                                              uint8_t fill) {
  std::vector<uint8_t> message;
  message.reserve(kSecureHeaderSize + SecureTextSize(payload.size()));
  message.insert(message.end(), kSecureSendLeadCount, kSecureLeadByte);
  message.push_back(static_cast<uint8_t>(payload.size() >> 8));
  message.push_back(static_cast<uint8_t>(payload.size()));
  std::vector<uint8_t> plain;
  plain.reserve(SecureTextSize(payload.size()));
  plain.insert(plain.end(), kSecureRandomPrefixSize, fill);
  for (uint8_t b : payload) plain.push_back(b);
  while (plain.size() < kSecureMinBeforeCrc) plain.push_back(static_cast<uint8_t>(fill + plain.size()));
  const uint32_t crc = sim::DeviceCrc32(plain, sim::DeviceCrc32(std::span(message).subspan(kSecureSendLeadCount)));
  for (int shift = 24; shift >= 0; shift -= 8) plain.push_back(static_cast<uint8_t>(crc >> shift));
  sim::DeviceEncrypt(plain, key);
  message.insert(message.end(), plain.begin(), plain.end());
  return message;
}

}  // namespace isp::fuzz
