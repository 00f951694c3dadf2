// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the program image's memory comes from. The image is the largest
// buffer of the tool and is filled at start-up; the platform may hand out
// memory that costs fewer page faults to fill than the heap's.

#include <cstddef>
#include <cstdint>

namespace isp {

class ImageMemory {
 public:
  virtual ~ImageMemory() = default;
  // Zeroed, writable memory of at least `size` bytes; nullptr when there is none.
  virtual uint8_t* Allocate(std::size_t size) = 0;
  // Gives back what Allocate(size) returned.
  virtual void Release(uint8_t* bytes, std::size_t size) = 0;
};

// The heap's zeroed memory: what tests and tools use.
ImageMemory& HeapImageMemory();

}  // namespace isp
