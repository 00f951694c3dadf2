// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry by a command frame: it reads unscrambled command
// frames as its boot loader would, and hands over when one carries exactly
// the type's entry key.

#include <cstdint>

#include "sim/isp_frame_reader.h"
#include "sim/program_part.h"
#include "sim/stream_scrambler_device.h"

namespace isp::sim {

class FrameEntry : public ProgramPart {
 public:
  explicit FrameEntry(const ProgramContext& context);

  void Start() override { reader_.Reset(); }
  void OnByte(uint8_t byte) override;

 private:
  const ProgramContext& context_;
  StreamScramblerDevice scrambler_;  // never switched on: the frame comes plain
  IspFrameReader reader_;
};

}  // namespace isp::sim
