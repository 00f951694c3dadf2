// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Identification: the boot loader's answer to "Y" names its ISP module
// version and, in most forms, the device type it serves.

#include <cstdint>
#include <string>

#include "cycle/cycle.h"

namespace isp {

struct Identification {
  bool ok = false;
  std::string reply;    // the good reply, repeated n times
  uint16_t deviceType = 0;
};

// r attempts, n equal good replies; (0, 0) means 9 and 3.
Identification Identify(Cycle& cycle, int attempts, int equalReplies);

// Whether `reply` is complete, and whether it is good, for the device type.
struct ReplyVerdict {
  bool complete = false;
  bool good = false;
};
ReplyVerdict JudgeIdentificationReply(std::string& reply, uint16_t deviceType);

}  // namespace isp
