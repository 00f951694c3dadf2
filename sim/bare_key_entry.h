// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by its key alone: the type's entry key, heard whole on
// its line (for the hex-line modules, the message of one line), hands over to
// the boot loader. No wake-up comes before it.

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class BareKeyEntry : public ProgramPart {
 public:
  explicit BareKeyEntry(const ProgramContext& context) : context_(context) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
