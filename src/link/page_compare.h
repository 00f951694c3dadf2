// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Page compare: whether the program memory of a device in ISP mode holds the
// program image of the current package, page by page, from the 4-byte page
// values the boot loader answers with.

#include <string_view>

#include "link/link.h"
#include "packages/program_image.h"

namespace isp {

// Compare_uP. Adds the step line `text` at each (re)start and shows progress;
// the caller writes the step's result. Compare-only mode (verify false) runs
// before programming, verify mode after writing. True when every page
// matched; false when a page differed three times in a row, on a stop, or
// when no processor family is loaded. A page that stays silent five times
// restarts the whole compare after a drain and a key exchange; where nobody
// can press Stop it gives up after two restarts (GaveUp StoppedAnswering,
// StopRequest).
bool ComparePages(Link& link, const ProgramImage& image, std::string_view text, bool verify);

}  // namespace isp
