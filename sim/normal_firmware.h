// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device running its program. What the program does on its line comes
// from the device type's route: its entry (key, speed byte, secure message,
// challenge, entry message or bus address), the defaults-restore exchange,
// the serial record. It listens on the options' program line.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/program_part.h"

namespace isp::sim {

class NormalFirmware {
 public:
  // The context's route and options must outlive the program.
  explicit NormalFirmware(ProgramContext context);
  NormalFirmware(const NormalFirmware&) = delete;
  NormalFirmware& operator=(const NormalFirmware&) = delete;

  void Start();
  void Stop();
  EntryMode Mode() const { return mode_; }
  void OnByte(uint8_t byte);

 private:
  ProgramContext context_;
  EntryMode mode_;
  bool active_ = false;
  std::vector<std::unique_ptr<ProgramPart>> parts_;
};

}  // namespace isp::sim
