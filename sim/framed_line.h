// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The link framing between the tool's line and a device: raw bytes, hex
// lines both ways, or the XN relay in front of the device (framed towards
// the device, raw back). The device hears the messages inside the framing and
// its answers are framed on their way out; timing and plugging pass through.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/device_line.h"
#include "sim/hex_line.h"
#include "sim/xn_relay.h"

namespace isp::sim {

enum class LinkFraming : uint8_t { Raw, HexLine, XnRelay };

struct LinkSetup {
  LinkFraming framing = LinkFraming::Raw;
  uint8_t xnFlag = 0;                 // XnRelay: the flag of the tool's frames
  std::vector<uint8_t> relayMessage;  // XnRelay: the frame that switches it through
};

class FramedLine : public DeviceLine {
 public:
  using Hear = std::function<void(uint8_t byte)>;

  FramedLine(LinkSetup setup, Hear hear);

  void Attach(DeviceLine& line) { line_ = &line; }
  // One byte from the tool, as it came off the wire.
  void FromTool(uint8_t byte);

  LinkFraming Framing() const { return setup_.framing; }
  // Hex lines or XN frames taken, and refused (bad check, wrong flag, or
  // before the relay message).
  uint32_t FramesTaken() const { return relay_ ? relay_->FramesPassed() : linesTaken_; }
  uint32_t FramesRefused() const { return relay_ ? relay_->FramesRefused() : linesRefused_; }
  const XnRelay* Relay() const { return relay_ ? &*relay_ : nullptr; }

  uint64_t NowUs() override { return line_ ? line_->NowUs() : 0; }
  void Listen(SerialSettings settings) override;
  void Send(std::span<const uint8_t> bytes) override;
  void CallAt(uint64_t timeUs, std::function<void()> action) override;
  void Unplug() override;
  void Vanish() override;
  void Reappear() override;
  bool PacesBytes() const override { return line_ == nullptr || line_->PacesBytes(); }

 private:
  void HearAll(std::span<const uint8_t> message);

  LinkSetup setup_;
  Hear hear_;
  DeviceLine* line_ = nullptr;
  HexLineReader hexReader_;
  std::optional<XnRelay> relay_;
  uint32_t linesTaken_ = 0;
  uint32_t linesRefused_ = 0;
};

}  // namespace isp::sim
