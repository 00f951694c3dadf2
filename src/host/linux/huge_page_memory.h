// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program image's memory on Linux: one anonymous mapping that starts on a
// huge-page boundary and is advised for transparent huge pages, so filling
// the image's first 2 MiB costs one page fault instead of 512. Where the
// system has no huge pages the mapping works with small ones.

#include <cstddef>
#include <cstdint>

#include "host/image_memory.h"

namespace isp {

class HugePageMemory : public ImageMemory {
 public:
  static constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

  uint8_t* Allocate(std::size_t size) override;
  void Release(uint8_t* bytes, std::size_t size) override;
};

}  // namespace isp
