// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by a fixed message: on each line it may listen on it
// expects one of the type's shared entry messages (right after the wake-up
// burst where the line says so), and hands over to its boot loader when it
// has heard it whole.

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class MessageEntry : public ProgramPart {
 public:
  explicit MessageEntry(const ProgramContext& context) : context_(context) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
