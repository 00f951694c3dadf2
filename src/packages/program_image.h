#pragma once
// The program image: one buffer of the largest family's data length that
// receives the descrambled data of the current package at offset 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include "packages/processor_family.h"

namespace isp {

class ProgramImage {
 public:
  // Zeroed memory straight from the allocator: pages are only touched when a
  // package is read into them, which keeps start-up quick.
  ProgramImage()
      : bytes_(static_cast<uint8_t*>(std::calloc(kProgramImageSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  static constexpr std::size_t size() { return kProgramImageSize; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  uint8_t& operator[](std::size_t i) { return bytes_.get()[i]; }
  uint8_t operator[](std::size_t i) const { return bytes_.get()[i]; }

  operator std::span<uint8_t>() { return {data(), size()}; }
  operator std::span<const uint8_t>() const { return {data(), size()}; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
};

}  // namespace isp
