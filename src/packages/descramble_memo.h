// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The plain bytes of one container the process has descrambled, kept beside
// the scrambled bytes they came from. Descrambling is a pure function of the
// scrambled bytes and the seeds, so a later read that finds exactly the same
// scrambled bytes in the file may take the kept plain bytes and check instead
// of running the registers over them again: the result is the same bit for bit.
// Start-up reads package 1 twice (once in the scan, once as the current
// package), and it may be the largest family.

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/image_memory.h"
#include "packages/container.h"

namespace isp {

class DescrambleMemo {
 public:
  // The kept bytes come from `memory`, like the program image's.
  explicit DescrambleMemo(ImageMemory& memory = HeapImageMemory()) : memory_(memory) {}
  ~DescrambleMemo() { Forget(); }
  DescrambleMemo(const DescrambleMemo&) = delete;
  DescrambleMemo& operator=(const DescrambleMemo&) = delete;

  // Descrambles scrambled into plain (both D bytes; they may be the same
  // bytes) and returns C. When the memo keeps these scrambled bytes under
  // these seeds, plain comes from it; otherwise the registers run, and the
  // first container whose check matches `storedCheck` is kept. Only one is
  // ever kept: twice its D, at most twice the largest family's.
  uint32_t Descramble(std::span<const uint8_t> scrambled, std::span<uint8_t> plain,
                      ContainerSeeds seeds, uint32_t storedCheck);

  bool Holds() const { return size_ != 0; }
  // How often plain bytes came from the memo instead of the registers.
  uint64_t Recalled() const { return recalled_; }

 private:
  bool Matches(std::span<const uint8_t> scrambled, ContainerSeeds seeds) const;
  void Forget();

  ImageMemory& memory_;
  uint8_t* kept_ = nullptr;  // the scrambled bytes, then the plain bytes
  std::size_t size_ = 0;     // D
  ContainerSeeds seeds_;
  uint32_t check_ = 0;
  uint64_t recalled_ = 0;
};

}  // namespace isp
