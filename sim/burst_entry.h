// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by a burst: a run of 0xFF of the route's length, then
// the type's entry sequence (or the route's text), on the line it listens
// on; it hands over to its boot loader when it has heard both whole.

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/program_part.h"

namespace isp::sim {

class BurstEntry : public ProgramPart {
 public:
  explicit BurstEntry(const ProgramContext& context);

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  std::vector<uint8_t> expected_;  // empty: the type has no sequence
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
