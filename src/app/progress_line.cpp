// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/progress_line.h"

#include <array>
#include <cstdio>

namespace isp {
namespace {

struct StepUnit {
  std::string_view step;
  std::string_view unit;
};

// The steps that count pages.
constexpr std::array kStepUnits = {
    StepUnit{"Programming", "pages"},
    StepUnit{"Writing to memory", "pages"},
    StepUnit{"Verifying", "pages"},
    StepUnit{"Comparing", "pages"},
};

struct RateScale {
  double from;
  double divisor;
  std::string_view unit;
};

constexpr std::array kRateScales = {
    RateScale{1e6, 1e6, "MB/s"},
    RateScale{1e3, 1e3, "kB/s"},
};

constexpr uint32_t kClockMsPerSecond = 1000;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr std::string_view kGap = "  ";

std::string Format(const char* format, double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

}  // namespace

std::string_view ProgressUnitOf(std::string_view step) {
  for (const StepUnit& row : kStepUnits) {
    if (row.step == step) return row.unit;
  }
  return {};
}

std::string ClockText(uint32_t ms) {
  const uint32_t seconds = ms / kClockMsPerSecond;
  std::array<char, 32> text{};
  if (seconds >= kSecondsPerHour) {
    std::snprintf(text.data(), text.size(), "%u:%02u:%02u", seconds / kSecondsPerHour,
                  seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
  } else {
    std::snprintf(text.data(), text.size(), "%u:%02u", seconds / kSecondsPerMinute, seconds % kSecondsPerMinute);
  }
  return text.data();
}

std::string ByteRateText(double bytesPerSecond) {
  for (const RateScale& scale : kRateScales) {
    if (bytesPerSecond >= scale.from) return Format("%.1f ", bytesPerSecond / scale.divisor) + std::string(scale.unit);
  }
  return Format("%.0f B/s", bytesPerSecond);
}

std::string ProgressLine(std::string_view step, const StepFigures& f, std::size_t width) {
  std::string line(step);
  line += kGap;
  line += std::to_string(f.percent) + "%";
  const std::string_view unit = ProgressUnitOf(step);
  if (!unit.empty()) {
    line += std::string(kGap) + std::to_string(f.done) + "/" + std::to_string(f.total) + " " + std::string(unit);
    line += std::string(kGap) + Format("%.1f ", f.donePerSecond) + std::string(unit) + "/s";
  }
  // A USB device's reports are not counted: no rate rather than a false 0.
  if (f.bytes > 0) line += std::string(kGap) + ByteRateText(f.bytesPerSecond);
  line += std::string(kGap) + ClockText(f.elapsedMs) + " spent";
  if (f.leftMs) line += std::string(kGap) + ClockText(*f.leftMs) + " left";
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace isp
