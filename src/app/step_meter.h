// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The figures of a running step: how far it is, how fast it goes on the
// wire, how long it has taken and how long it will still take. Time and the
// wire's byte count come from outside, so tests run it in virtual time.

#include <cstdint>
#include <functional>
#include <optional>

namespace isp {

// Where the meter reads the time (milliseconds, wraps) and the bytes that
// crossed the wire so far (both ways). Either may be empty: then 0.
struct MeterSources {
  std::function<uint32_t()> ticks;
  std::function<uint64_t()> wireBytes;
};

struct StepFigures {
  int percent = 0;
  uint32_t done = 0;
  uint32_t total = 0;
  uint32_t elapsedMs = 0;
  uint64_t bytes = 0;              // on the wire since the step began
  double donePerSecond = 0;        // done / elapsed
  double bytesPerSecond = 0;
  std::optional<uint32_t> leftMs;  // none until something is done
};

class StepMeter {
 public:
  explicit StepMeter(MeterSources sources = {}) : sources_(std::move(sources)) {}

  // A new step begins now.
  void Start();
  uint32_t Now() const { return sources_.ticks ? sources_.ticks() : 0; }
  uint32_t ElapsedMs() const { return Now() - startTick_; }
  StepFigures Figures(uint32_t done, uint32_t total) const;

 private:
  uint64_t WireBytes() const { return sources_.wireBytes ? sources_.wireBytes() : 0; }

  MeterSources sources_;
  uint32_t startTick_ = 0;
  uint64_t startBytes_ = 0;
};

}  // namespace isp
