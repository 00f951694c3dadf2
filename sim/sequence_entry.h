// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by a short burst: `route.burstBytes` bytes 0xFF, then
// the type's shared entry sequence, heard whole; the pauses between them do
// not matter (the relay in front of some of these devices passes each piece
// on as it arrives).

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class SequenceEntry : public ProgramPart {
 public:
  explicit SequenceEntry(const ProgramContext& context) : context_(context) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
