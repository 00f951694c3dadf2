// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entry of devices that become another USB serial port in ISP mode: the
// program hears the type's shared entry message on its line, answers with
// the family's ready word (the tool is sent no start line) and restarts into
// its boot loader, which re-enumerates (usb_presence.h) and then listens
// quietly for the key exchange.

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class UsbMessageEntry : public ProgramPart {
 public:
  explicit UsbMessageEntry(const ProgramContext& context) : context_(context) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
