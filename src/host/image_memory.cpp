// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/image_memory.h"

#include <cstdlib>

namespace isp {
namespace {

class Heap : public ImageMemory {
 public:
  // Large blocks come zeroed from the system: pages are only touched when a
  // package is read into them.
  uint8_t* Allocate(std::size_t size) override { return static_cast<uint8_t*>(std::calloc(size, 1)); }
  void Release(uint8_t* bytes, std::size_t) override { std::free(bytes); }
};

}  // namespace

ImageMemory& HeapImageMemory() {
  static Heap heap;  // holds no state
  return heap;
}

}  // namespace isp
