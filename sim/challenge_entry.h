// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by challenge: once it runs it sends its challenge line
// "ISP:" + seven printable characters + CR, again and again until answered.
// The answer is the type's shared transform of the line's characters 5 to 12
// (the seven and the CR), eight bytes sent as they are; it hands the line to
// the boot loader, which announces itself.

#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "sim/program_part.h"

namespace isp::sim {

class ChallengeEntry : public ProgramPart {
 public:
  explicit ChallengeEntry(const ProgramContext& context);

  void Start() override;
  void Stop() override { ++session_; }
  void OnByte(uint8_t byte) override;

  // The line sent since the program last started; empty without a transform.
  const std::string& Line() const { return line_; }

 private:
  void SendLine(uint64_t session);

  const ProgramContext& context_;
  std::mt19937_64 dice_;
  uint64_t session_ = 0;
  std::string line_;
  std::array<uint8_t, 8> response_{};
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
