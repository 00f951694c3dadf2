// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status panel as the cycle sees it, with an observer beside it: every
// call goes on to the panel, and each finished line and each whole percent
// of progress (with the figures behind it) is told to the observer.

#include <functional>
#include <map>
#include <string>

#include "app/run_events.h"
#include "app/step_meter.h"
#include "host/status_sink.h"

namespace isp {

// Progress is told at every whole percent, and at least this often while
// the figures move.
inline constexpr uint32_t kProgressEventIntervalMs = 1000;

class StatusTee : public StatusSink {
 public:
  StatusTee(StatusSink& panel, RunObserver& observer, MeterSources sources = {})
      : panel_(panel), observer_(observer), meter_(std::move(sources)) {}

  void Clear() override;
  void Add(std::string_view text) override;
  void Status(std::string_view text, int minWidth, uint8_t attributes) override;
  void Progress(uint32_t done, uint32_t total, uint32_t step) override;
  void Title(std::string_view text) override { panel_.Title(text); }

  // Tells a step still waiting for its result (end of a run).
  void Flush();

  // The last result a step of this text got; empty when none.
  std::string LastResultOf(std::string_view step) const;

 private:
  StatusSink& panel_;
  RunObserver& observer_;
  std::string step_;
  bool hasStep_ = false;
  bool pending_ = false;
  int lastPercent_ = -1;
  StepMeter meter_;
  uint32_t lastEventTick_ = 0;
  std::map<std::string, std::string, std::less<>> results_;
};

}  // namespace isp
