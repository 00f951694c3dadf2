// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by wake request: it answers the type's wake request
// with the expected answer, and then takes the entry message: the type's
// prefix, the word of its line (low byte first) and a check byte over them
// by the type's rotate-add rule. A message without a request before it, or
// with a wrong check byte, is no entry.

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/program_part.h"

namespace isp::sim {

class WakeRequestEntry : public ProgramPart {
 public:
  explicit WakeRequestEntry(const ProgramContext& context) : context_(context) {}

  void Start() override;
  void OnByte(uint8_t byte) override;

 private:
  // The request, then everything after the answer, in order; empty when the
  // type lacks a value.
  std::vector<uint8_t> Request() const;
  std::vector<uint8_t> Message() const;
  static bool EndsWith(const std::deque<uint8_t>& recent, const std::vector<uint8_t>& tail);

  const ProgramContext& context_;
  bool answered_ = false;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
