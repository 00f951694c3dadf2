// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/step_meter.h"

#include "common/status_grid.h"

namespace isp {
namespace {

constexpr double kRateMsPerSecond = 1000.0;

}  // namespace

void StepMeter::Start() {
  startTick_ = Now();
  startBytes_ = WireBytes();
}

StepFigures StepMeter::Figures(uint32_t done, uint32_t total) const {
  StepFigures f;
  f.percent = StatusGrid::PercentDone(done, total);
  f.done = done;
  f.total = total;
  f.elapsedMs = ElapsedMs();
  f.bytes = WireBytes() - startBytes_;
  if (f.elapsedMs > 0) {
    const double seconds = f.elapsedMs / kRateMsPerSecond;
    f.donePerSecond = done / seconds;
    f.bytesPerSecond = static_cast<double>(f.bytes) / seconds;
  }
  // What is left follows from the pace so far; a figure beyond the total
  // (or a total of 0, where done is the percent) leaves nothing.
  const uint64_t scale = total == 0 ? 100 : total;
  if (done > 0) {
    const uint64_t left = done >= scale ? 0 : scale - done;
    f.leftMs = static_cast<uint32_t>(uint64_t{f.elapsedMs} * left / done);
  }
  return f;
}

}  // namespace isp
