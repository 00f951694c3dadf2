// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the Linux back ends beside the serial port (USB HID, TCP) ask of the
// real-time hosts: that input on their descriptors ends a wait, and that a
// thread of their own can end one. The back end reads its descriptor itself,
// on the cycle's thread, when the pump runs next.

#include <poll.h>

namespace isp {

class DescriptorWatch {
 public:
  virtual ~DescriptorWatch() = default;

  // Readiness for `events` (POLLIN, POLLOUT) on fd ends the current and every
  // later wait until the descriptor is unwatched. Watching a watched
  // descriptor again replaces its events.
  virtual void WatchDescriptor(int fd, short events) = 0;
  virtual void UnwatchDescriptor(int fd) = 0;

  // Whether fd was ready at a wait since the last call. A back end that reads
  // its descriptor only then asks the kernel nothing in the steps between.
  virtual bool TakeReadiness(int fd) = 0;

  // Ends the current or the next wait. Safe from any thread.
  virtual void Wake() = 0;
};

}  // namespace isp
