// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program image: one buffer of the largest family's data length that
// receives the descrambled data of the current package at offset 0.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "host/image_memory.h"
#include "packages/descramble_memo.h"
#include "packages/processor_family.h"

namespace isp {

class ProgramImage {
 public:
  // Zeroed memory from `memory`; its pages are only touched when a package
  // is read into them, which keeps start-up quick.
  explicit ProgramImage(ImageMemory& memory = HeapImageMemory())
      : memory_(memory), bytes_(memory.Allocate(kProgramImageSize)), memo_(memory) {
    if (bytes_ == nullptr) throw std::bad_alloc();
  }
  ~ProgramImage() { memory_.Release(bytes_, kProgramImageSize); }
  ProgramImage(const ProgramImage&) = delete;
  ProgramImage& operator=(const ProgramImage&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  static constexpr std::size_t size() { return kProgramImageSize; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  uint8_t operator[](std::size_t i) const { return bytes_[i]; }

  // The plain bytes of the first good container read into the image, kept
  // for when the same container is read again (start-up reads package 1 twice).
  DescrambleMemo& memo() { return memo_; }
  const DescrambleMemo& memo() const { return memo_; }

  operator std::span<uint8_t>() { return {data(), size()}; }
  operator std::span<const uint8_t>() const { return {data(), size()}; }

 private:
  ImageMemory& memory_;
  uint8_t* bytes_;
  DescrambleMemo memo_;
};

}  // namespace isp
