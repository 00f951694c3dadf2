// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's side of the defaults-restore exchange after an update: it
// answers the request line, and then the restore command, on the line it
// listens on. Every "$" starts a new line.

#include <cstdint>
#include <string>

#include "sim/program_part.h"

namespace isp::sim {

class DefaultsRestore : public ProgramPart {
 public:
  explicit DefaultsRestore(const ProgramContext& context) : context_(context) {}

  void Start() override;
  void OnByte(uint8_t byte) override;

 private:
  void Send(std::string_view text);

  const ProgramContext& context_;
  std::string line_;
  bool requestAnswered_ = false;
};

}  // namespace isp::sim
