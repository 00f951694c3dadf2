// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial record a keypad's program keeps: serial number S (3 bytes) and
// device key K (4 bytes). Asked with FF "#?" CR it answers "#+", S, NOT S
// and K as 20 upper-case hexadecimal digits (most significant byte first),
// and CR. Sent "#!", S, NOT S and R (the shared serial-write transform of K)
// in the same form and CR, it stores S, draws a new K and answers "#+" CR.

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "sim/program_part.h"

namespace isp::sim {

class SerialRecord : public ProgramPart {
 public:
  explicit SerialRecord(const ProgramContext& context);

  void Start() override;
  void OnByte(uint8_t byte) override;

  uint32_t SerialNumber() const { return serial_; }
  uint32_t Key() const { return key_; }

 private:
  void Answer(const std::string& text);
  void SendRecord();
  void TakeWrite();

  const ProgramContext& context_;
  std::mt19937_64 dice_;
  uint32_t serial_;
  uint32_t key_;
  uint32_t queries_ = 0;
  std::string line_;  // from the last "#"
  bool ledByWake_ = false;
  uint8_t previous_ = 0;
};

}  // namespace isp::sim
