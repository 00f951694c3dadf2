// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An RS-485 bus with expanders on it, as one device on the tool's line: it
// reads the tool's bus frames, hands each to every expander, and puts their
// replies on the line. Replies that leave at the same moment collide: the
// line then carries, byte by byte, one of the senders' bytes (seeded dice),
// which breaks every frame but one that the dice happened to keep whole.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "sim/bus_expander.h"
#include "sim/bus_frame.h"
#include "sim/device_line.h"

namespace isp::sim {

inline constexpr uint32_t kBusBaud = 38400;

struct BusOptions {
  std::vector<BusExpanderOptions> expanders;
  uint64_t turnaroundUs = 1000;  // from the end of a frame to the first reply byte
  uint64_t seed = 1;
};

class ExpanderBus : public LineDevice {
 public:
  explicit ExpanderBus(BusOptions options);
  ~ExpanderBus() override;

  void Attach(DeviceLine& line) override;
  void OnByte(uint8_t byte) override;

  const std::vector<std::unique_ptr<BusExpander>>& Expanders() const { return expanders_; }
  // The expander at `address` (the first one when several share it).
  const BusExpander* At(uint16_t address) const;
  uint32_t FramesHeard() const { return framesHeard_; }
  // Every frame heard, in order.
  const std::vector<BusFrame>& Heard() const { return heard_; }
  uint32_t Collisions() const { return collisions_; }

 private:
  void Emit(uint16_t address, std::vector<uint8_t> message);
  void Flush(uint64_t atUs);

  BusOptions options_;
  DeviceLine* line_ = nullptr;
  BusFrameReader reader_;
  std::vector<std::unique_ptr<BusExpander>> expanders_;
  std::map<uint64_t, std::vector<std::vector<uint8_t>>> pending_;  // frames by departure time
  std::mt19937_64 dice_;
  std::vector<BusFrame> heard_;
  uint32_t framesHeard_ = 0;
  uint32_t collisions_ = 0;
};

// The expander options an `--bus` description gives: a device of `type`
// running `program`, at `address`, with data bytes drawn from `seed`.
BusExpanderOptions ExpanderAt(uint16_t address, uint16_t type, Family family,
                              std::vector<uint8_t> program, uint64_t seed);

}  // namespace isp::sim
