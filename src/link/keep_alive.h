// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keep-alive of the main window's 500 ms timer: while the cycle sends
// nothing for 4 s (an operator question is open), the device in ISP mode gets
// "Y" so that it stays there.

#include "link/link.h"

namespace isp {

inline constexpr int16_t kKeepAliveRearm = 8;  // ticks of 500 ms between keep-alives
inline constexpr uint16_t kKeepAliveListenMs = 60;

// One timer tick. Does nothing while KeepAliveTicks is 0.
void KeepAliveTick(Link& link, Host& host);

}  // namespace isp
