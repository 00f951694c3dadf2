// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A card on an address bus, running its program: it hears every card's
// traffic, and only its own address byte followed by one of its commands
// makes it answer, with its address byte and the command's reply, and hand
// over to its boot loader. A faulty card answers something else and stays.

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class AddressCard : public ProgramPart {
 public:
  explicit AddressCard(const ProgramContext& context) : context_(context) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  bool Addressed(const CardCommand& command) const;
  void Answer(std::string_view text);

  const ProgramContext& context_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
