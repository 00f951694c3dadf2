// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The package container: marker, length, scrambled data and check, and the
// descrambler that turns the data back into a program image.
//
// Container in the executable (little-endian):
//   marker (16 bytes) | length L (signed 32-bit, = D + 4) | D scrambled bytes | check (32-bit)
// Container body in a named resource: D scrambled bytes | check.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "packages/processor_family.h"

namespace isp {

inline constexpr std::size_t kContainerMarkerSize = 16;
inline constexpr std::size_t kContainerLengthSize = 4;
inline constexpr std::size_t kContainerCheckSize = 4;
// Marker and length in front of the data.
inline constexpr std::size_t kContainerHeaderSize = kContainerMarkerSize + kContainerLengthSize;

// The scan for containers starts at this file offset; earlier bytes are never examined.
inline constexpr uint64_t kScanStartOffset = 0x45E00;

// The 16 bytes that introduce a container: the primes from 167 to 251, in order.
// Built at run time, so that our own program never holds them as one byte string.
std::array<uint8_t, kContainerMarkerSize> ContainerMarker();

// The family of a container length L, or none: a container of any other length
// is never read.
std::optional<Family> IsKnownContainerLength(int64_t containerLength);

// Start values of the key and check registers; shared with the packaging tool.
struct ContainerSeeds {
  uint32_t key = 0;
  uint32_t check = 0;
};

// The key register K and check register C, run one data byte at a time.
// Descrambling byte c at position j: p = c XOR (K mod 256); C = rotl(C + p);
// K = rotl(K + C); K = rotl(K + j); K = rotl(K + c).
class Descrambler {
 public:
  explicit Descrambler(ContainerSeeds seeds) : key_(seeds.key), check_(seeds.check) {}

  // K mod 256: the mask of the next byte.
  uint8_t KeyByte() const { return static_cast<uint8_t>(key_); }
  // The check register after the bytes so far.
  uint32_t Check() const { return check_; }

  // Returns the plain byte of scrambled byte c at data position j.
  uint8_t DescrambleByte(uint8_t scrambled, uint32_t position);
  // The packaging side: the same register updates with c = p XOR (K mod 256).
  uint8_t ScrambleByte(uint8_t plain, uint32_t position);

 private:
  void Advance(uint8_t plain, uint8_t scrambled, uint32_t position);

  uint32_t key_;
  uint32_t check_;
};

// Descrambles data in place from fresh registers; returns C after the last byte.
uint32_t Descramble(std::span<uint8_t> data, ContainerSeeds seeds);

// Scrambles data in place from fresh registers; returns C, the container check.
uint32_t Scramble(std::span<uint8_t> data, ContainerSeeds seeds);

// A whole container for the executable: marker, L = D + 4, scrambled data, check.
// Throws std::length_error when D + 4 does not fit the signed length field.
std::vector<uint8_t> SealContainer(std::span<const uint8_t> plain, ContainerSeeds seeds);

// A container body for a named resource: scrambled data and check, nothing else.
std::vector<uint8_t> SealResourceBody(std::span<const uint8_t> plain, ContainerSeeds seeds);

}  // namespace isp
