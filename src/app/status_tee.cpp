// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/status_tee.h"

#include <algorithm>

#include "common/status_grid.h"

namespace isp {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string StatusTee::LastResultOf(std::string_view step) const {
  // The map's std::less<> allows a lookup by view without building a string.
  const auto found = results_.find(step);
  return found == results_.end() ? std::string() : found->second;
}

void StatusTee::Flush() {
  if (!pending_) return;
  pending_ = false;
  observer_.StepFinished(TrimBlanks(step_), {}, 0);
}

void StatusTee::Clear() {
  Flush();
  hasStep_ = false;
  panel_.Clear();
}

void StatusTee::Add(std::string_view text) {
  Flush();
  step_ = text.substr(0, kMaxPanelText);
  hasStep_ = true;
  pending_ = true;
  lastPercent_ = -1;
  meter_.Start();
  panel_.Add(text);
}

void StatusTee::Status(std::string_view text, int minWidth, uint8_t attributes) {
  // The panel first: what the observer writes elsewhere follows the line.
  panel_.Status(text, minWidth, attributes);
  // A second result on the same line is told again, as the panel shows it.
  if (hasStep_) {
    pending_ = false;
    const std::string_view result = TrimBlanks(text.substr(0, kMaxPanelText));
    results_[std::string(TrimBlanks(step_))] = result;
    observer_.StepFinished(TrimBlanks(step_), result, attributes);
  }
}

void StatusTee::Progress(uint32_t done, uint32_t total, uint32_t step) {
  panel_.Progress(done, total, step);
  if (!hasStep_) return;
  const int percent = StatusGrid::PercentDone(done, total);
  const uint32_t now = meter_.Now();
  const bool due = lastPercent_ < 0 || percent != lastPercent_ || now - lastEventTick_ >= kProgressEventIntervalMs;
  if (!due) return;
  lastPercent_ = percent;
  lastEventTick_ = now;
  const StepFigures figures = meter_.Figures(done, total);
  observer_.Progress(StepProgress{TrimBlanks(step_), percent, done, total, figures.bytes, figures.donePerSecond,
                                  figures.bytesPerSecond, figures.elapsedMs});
}

}  // namespace isp
