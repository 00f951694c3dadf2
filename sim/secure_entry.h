// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entry of devices that only hear an encrypted request: the tool's
// secure message asking for ISP mode is answered with a secure message
// carrying a challenge, and the challenge sent back unchanged hands the line
// to the boot loader. Messages are AES-128 in CBC mode with a zero-block IV
// and residual termination, checked with CRC-32/MPEG-2; the device decrypts
// with the tool's transmit key and answers with the tool's receive key.

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_counters.h"
#include "sim/device_output.h"
#include "sim/program_part.h"

namespace isp::sim {

class SecureEntry : public ProgramPart {
 public:
  SecureEntry(const SharedValues& values, DeviceOutput& output, DeviceCounters& counters,
              uint64_t seed, std::function<void()> enterBootLoader);

  void Start() override { Reset(); }
  void Reset();
  void OnByte(uint8_t byte) override;

  // The device's secure message for `payload` (at most 247 bytes).
  std::vector<uint8_t> MakeMessage(std::span<const uint8_t> payload);

 private:
  void OnPayload(const std::vector<uint8_t>& payload);

  const SharedValues& values_;
  DeviceOutput& output_;
  DeviceCounters& counters_;
  std::function<void()> enterBootLoader_;
  std::mt19937_64 dice_;

  // Reader of the tool's messages.
  int markRun_ = 0;
  bool inMessage_ = false;
  std::vector<uint8_t> header_;  // H, Lo
  std::vector<uint8_t> cipher_;
  std::size_t cipherSize_ = 0;

  std::vector<uint8_t> challenge_;
};

// CRC-32/MPEG-2 (polynomial 0x04C11DB7, most significant bit first, start
// 0xFFFFFFFF, no reflection, no final XOR), continued from `crc`.
uint32_t DeviceCrc32(std::span<const uint8_t> bytes, uint32_t crc = 0xFFFFFFFF);

// The message mode in place: CBC from the encrypted zero block, a final
// partial block XORed with the encryption of the last IV.
void DeviceEncrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key);
void DeviceDecrypt(std::span<uint8_t> bytes, std::span<const uint8_t> key);

}  // namespace isp::sim
