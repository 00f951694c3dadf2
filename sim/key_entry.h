// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by key: after the wake-up burst of eight 0xFF (unless
// its route sends none) it hears the entry key of the line it listens on,
// and then either that line's word (in the route's byte order) or a speed
// byte, and hands over to its boot loader.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/program_part.h"

namespace isp::sim {

class KeyEntry : public ProgramPart {
 public:
  // `mode` is KeyWord, KeyOnly or KeySpeed.
  KeyEntry(const ProgramContext& context, EntryMode mode) : context_(context), mode_(mode) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  // The line the program answers: the options' attempt, else the first of
  // the route's lines at the settings it listens on.
  const KeyLine* ListeningLine() const;
  // Everything it must hear on that line, in order; none when it has no key.
  std::optional<std::vector<uint8_t>> Expected(const KeyLine& line) const;
  bool Heard(const std::vector<uint8_t>& expected) const;
  bool EnterOnSpeed() const;

  const ProgramContext& context_;
  EntryMode mode_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
