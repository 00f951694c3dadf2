// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/terminal_settings.h"

// The kernel's termios2; never together with <termios.h> in one file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace isp {
namespace {

uint32_t ParityBits(Parity parity) {
  switch (parity) {
    case Parity::Even: return PARENB;
    // PARODD only selects the kind of parity; PARENB is what turns it on.
    case Parity::Odd: return PARENB | PARODD;
    case Parity::None: break;
  }
  return 0;
}

}  // namespace

TermiosFlags BuildTermiosFlags(SerialSettings settings) {
  // The input, output and local flags keep their zero defaults, which makes the line raw: no echo,
  // line editing or newline translation. BOTHER has the kernel take the rate from the speed
  // fields.
  TermiosFlags flags;
  // Input speed bits (CIBAUD) stay 0: the input rate follows the output rate.
  flags.cflag = CS8 | CREAD | CLOCAL | BOTHER | ParityBits(settings.parity);
  flags.ispeed = settings.baud;
  flags.ospeed = settings.baud;
  flags.vmin = 1;
  flags.vtime = 0;
  return flags;
}

bool ApplyTermiosFlags(int fd, const TermiosFlags& flags) {
  struct termios2 tio {};
  // Reading first preserves what TermiosFlags does not carry, such as the other control
  // characters.
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_iflag = flags.iflag;
  tio.c_oflag = flags.oflag;
  tio.c_cflag = flags.cflag;
  tio.c_lflag = flags.lflag;
  tio.c_ispeed = flags.ispeed;
  tio.c_ospeed = flags.ospeed;
  tio.c_cc[VMIN] = flags.vmin;
  tio.c_cc[VTIME] = flags.vtime;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<TermiosFlags> ReadTermiosFlags(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  TermiosFlags flags;
  flags.iflag = tio.c_iflag;
  flags.oflag = tio.c_oflag;
  flags.cflag = tio.c_cflag;
  flags.lflag = tio.c_lflag;
  flags.ispeed = tio.c_ispeed;
  flags.ospeed = tio.c_ospeed;
  flags.vmin = tio.c_cc[VMIN];
  flags.vtime = tio.c_cc[VTIME];
  return flags;
}

}  // namespace isp
