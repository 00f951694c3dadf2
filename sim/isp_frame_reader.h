// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads ISP command frames out of the byte stream the boot loader hears: the
// start 00 00 00, the stuffed length and command, the two check bytes, the
// end 00 69, and the resynchronisation run 00 00 01 00 BA between frames.
// Frames may arrive in pieces; only the byte order matters.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/stream_scrambler_device.h"

namespace isp::sim {

enum class FrameEvent : uint8_t {
  None,      // nothing complete yet
  Command,   // a frame with good check bytes: Command() holds it
  Rejected,  // a frame that broke off or failed its check bytes
  Resync,    // the resynchronisation run was heard
};

class IspFrameReader {
 public:
  explicit IspFrameReader(StreamScramblerDevice& scrambler) : scrambler_(scrambler) {}

  FrameEvent Push(uint8_t wireByte);
  const std::vector<uint8_t>& Command() const { return command_; }

  // Forget a frame in progress.
  void Reset();

 private:
  enum class State : uint8_t { Idle, Length, Body, End };

  FrameEvent TakeByte(uint8_t plainOrWire);
  FrameEvent Finish();
  FrameEvent Abandon();
  bool ResyncJustHeard(uint8_t wireByte);

  StreamScramblerDevice& scrambler_;
  State state_ = State::Idle;
  int zeroRun_ = 0;
  bool pendingZero_ = false;
  uint8_t length_ = 0;
  std::vector<uint8_t> command_;
  uint8_t checkA_ = 0;
  uint8_t checkB_ = 0;
  std::array<uint8_t, 2> receivedCheck_{};
  int receivedCheckCount_ = 0;
  std::array<uint8_t, 5> recent_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

}  // namespace isp::sim
