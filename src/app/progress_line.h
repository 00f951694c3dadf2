// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The running step's line as a terminal shows it while it is redrawn in
// place: "Programming  37%  123/332 pages  41.0 pages/s  5.2 kB/s  0:03 spent  0:05 left".

#include <cstddef>
#include <string>
#include <string_view>

#include "app/step_meter.h"

namespace isp {

// What a step's figures count ("pages"); empty for a step whose figures are
// no count a person reads (a wait's milliseconds, the blank check's dots).
std::string_view ProgressUnitOf(std::string_view step);

// The line, cut to `width` characters (a terminal's line that wraps could
// not be redrawn in place).
std::string ProgressLine(std::string_view step, const StepFigures& figures, std::size_t width);

// "0:07", "12:30", "1:02:03".
std::string ClockText(uint32_t ms);

// "512 B/s", "5.2 kB/s", "1.4 MB/s".
std::string ByteRateText(double bytesPerSecond);

}  // namespace isp
