// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Line settings of a terminal through the kernel's termios2 interface, which
// takes any rate (6400, 28800) and not only the standard ones. The kernel's
// structure clashes with the C library's <termios.h>, so it stays inside the
// .cpp and this header speaks in plain numbers.

#include <cstdint>
#include <optional>

#include "host/serial_device.h"

namespace isp {

struct TermiosFlags {
  uint32_t iflag = 0;
  uint32_t oflag = 0;
  uint32_t cflag = 0;
  uint32_t lflag = 0;
  uint32_t ispeed = 0;
  uint32_t ospeed = 0;
  uint8_t vmin = 0;
  uint8_t vtime = 0;
};

// Raw, 8 data bits, 1 stop bit, receiver on, modem status ignored, no flow
// control, the given parity (received bytes are not parity-checked), and the
// rate as an arbitrary speed. A read waits for one byte (the descriptor is
// non-blocking, so "nothing there" is EAGAIN and a read of 0 means hang-up).
TermiosFlags BuildTermiosFlags(SerialSettings settings);

// Replaces the terminal's settings; false when the terminal refuses them.
bool ApplyTermiosFlags(int fd, const TermiosFlags& flags);

// The terminal's current settings as the kernel reports them.
std::optional<TermiosFlags> ReadTermiosFlags(int fd);

}  // namespace isp
