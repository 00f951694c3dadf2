// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The relay in front of some panels, seen from the panel's side: it takes
// its relay message, then XN frames from the tool and hands their message
// bytes on; the panel's answers pass back through it unchanged.
//
// An XN frame: "XN", L (two bytes, high first: the bytes that follow), the
// flag F, the message, and NOT c (high byte first), where c starts at 0 and
// takes F and every message byte: c = rol16(c + byte). The relay message is
// itself such a frame; until the relay has heard it, the relay passes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace isp::sim {

// The check of an XN frame over its flag and message, as the frame carries it.
uint16_t XnCheck(uint8_t flag, std::span<const uint8_t> message);

class XnRelay {
 public:
  using Deliver = std::function<void(std::span<const uint8_t> message)>;

  // `flag`: the flag of the frames it takes; `relayMessage`: the frame that
  // switches it through.
  XnRelay(uint8_t flag, std::vector<uint8_t> relayMessage);

  // One byte from the tool; a good frame's message goes to `deliver` once the
  // relay has been switched through.
  void Push(uint8_t byte, const Deliver& deliver);

  bool SwitchedThrough() const { return through_; }
  uint32_t FramesPassed() const { return framesPassed_; }
  uint32_t FramesRefused() const { return framesRefused_; }  // bad check or flag, or before the relay message

 private:
  void TakeFrame(const Deliver& deliver);

  uint8_t flag_;
  std::vector<uint8_t> relayMessage_;
  std::vector<uint8_t> buffer_;
  bool through_ = false;
  uint32_t framesPassed_ = 0;
  uint32_t framesRefused_ = 0;
};

}  // namespace isp::sim
