// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program of a device whose boot loader only the operator starts, by
// running service functions or switching it off and on: the program hears
// no entry; `timing.serviceStartUs` after it starts, the operator is taken
// to have done so and the boot loader greets as the route says.

#include <cstdint>

#include "sim/program_part.h"

namespace isp::sim {

class OperatorStart : public ProgramPart {
 public:
  explicit OperatorStart(const ProgramContext& context) : context_(context) {}

  void Start() override;
  void Stop() override { ++session_; }
  void OnByte(uint8_t) override {}

 private:
  const ProgramContext& context_;
  uint64_t session_ = 0;  // a stop cancels the operator's start
};

}  // namespace isp::sim
