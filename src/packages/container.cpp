// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/container.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace isp {

namespace {

bool IsPrime(uint32_t value) {
  if (value < 2) return false;
  for (uint32_t divisor = 2; divisor * divisor <= value; ++divisor) {
    if (value % divisor == 0) return false;
  }
  return true;
}

// One step of both registers for the plain byte p and scrambled byte c at data
// position j: C = rotl(C + p); K = rotl(K + C); K = rotl(K + j); K = rotl(K + c).
inline void StepRegisters(uint32_t& key, uint32_t& check, uint8_t plain, uint8_t scrambled,
                          uint32_t position) {
  check = std::rotl(check + plain, 1);
  key = std::rotl(key + check, 1);
  key = std::rotl(key + position, 1);
  key = std::rotl(key + scrambled, 1);
}

// The folded key step is exact for positions below this...
constexpr std::size_t kFoldedPositions = std::size_t{1} << 22;
// ...unless all these bits (22..28) of K + C are set.
constexpr uint32_t kCarryRiskBits = 0x1FC00000;

enum class Direction { Descramble, Scramble };

// Runs the registers over data in place from fresh seeds and returns C. The
// registers stay in locals: this runs over up to 2 MB at start-up.
template <Direction kDirection>
uint32_t RunRegisters(std::span<uint8_t> data, ContainerSeeds seeds) {
  uint32_t key = seeds.key;
  uint32_t check = seeds.check;
  uint8_t* bytes = data.data();
  const std::size_t count = data.size();
  for (std::size_t j = 0; j < count; ++j) {
    const uint8_t in = bytes[j];
    const uint8_t out = in ^ static_cast<uint8_t>(key);
    bytes[j] = out;
    if constexpr (kDirection == Direction::Descramble) {
      StepRegisters(key, check, out, in, static_cast<uint32_t>(j));
    } else {
      StepRegisters(key, check, in, out, static_cast<uint32_t>(j));
    }
  }
  return check;
}

void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends the scrambled data and the check.
void AppendScrambledBody(std::vector<uint8_t>& out, std::span<const uint8_t> plain,
                         ContainerSeeds seeds) {
  const std::size_t dataStart = out.size();
  out.insert(out.end(), plain.begin(), plain.end());
  const uint32_t check = Scramble(std::span<uint8_t>(out).subspan(dataStart), seeds);
  AppendLittleEndian32(out, check);
}

}  // namespace

std::array<uint8_t, kContainerMarkerSize> ContainerMarker() {
  // The bounds are read through volatile so the compiler cannot fold the
  // marker into a constant: the scan of our own file must never find it.
  volatile uint32_t first = 167;
  volatile uint32_t last = 251;
  std::array<uint8_t, kContainerMarkerSize> marker{};
  std::size_t count = 0;
  for (uint32_t value = first; value <= last && count < marker.size(); ++value) {
    if (IsPrime(value)) marker[count++] = static_cast<uint8_t>(value);
  }
  return marker;
}

std::optional<Family> IsKnownContainerLength(int64_t containerLength) {
  return FamilyForLength(containerLength);
}

void Descrambler::Advance(uint8_t plain, uint8_t scrambled, uint32_t position) {
  StepRegisters(key_, check_, plain, scrambled, position);
}

uint8_t Descrambler::DescrambleByte(uint8_t scrambled, uint32_t position) {
  const uint8_t plain = scrambled ^ KeyByte();
  Advance(plain, scrambled, position);
  return plain;
}

uint8_t Descrambler::ScrambleByte(uint8_t plain, uint32_t position) {
  const uint8_t scrambled = plain ^ KeyByte();
  Advance(plain, scrambled, position);
  return scrambled;
}

uint32_t Descramble(std::span<uint8_t> data, ContainerSeeds seeds) {
  // The plain step's key chain is nine dependent operations per byte.
  // Rotating a sum left by one equals the sum of the rotated parts when no
  // carry enters or leaves bit 31, so with s = K + C the three key steps fold
  // into
  //   K = rotl(s, 3) + rotl(j, 2) + rotl(c, 1),
  // whose last two terms do not depend on K. While j < 2^22 and c < 2^8 such a
  // carry needs bits 22..28 of s all set (about one byte in 128); the plain
  // step runs for those.
  uint32_t key = seeds.key;
  uint32_t check = seeds.check;
  uint8_t* bytes = data.data();
  const std::size_t folded = std::min(data.size(), kFoldedPositions);
  for (std::size_t j = 0; j < folded; ++j) {
    const uint8_t in = bytes[j];
    const uint8_t out = in ^ static_cast<uint8_t>(key);
    bytes[j] = out;
    const auto position = static_cast<uint32_t>(j);
    check = std::rotl(check + out, 1);
    const uint32_t sum = key + check;
    if ((sum & kCarryRiskBits) != kCarryRiskBits) [[likely]] {
      key = std::rotl(sum, 3) + (std::rotl(position, 2) + std::rotl(uint32_t{in}, 1));
    } else {
      key = std::rotl(std::rotl(std::rotl(sum, 1) + position, 1) + in, 1);
    }
  }
  for (std::size_t j = folded; j < data.size(); ++j) {
    const uint8_t in = bytes[j];
    const uint8_t out = in ^ static_cast<uint8_t>(key);
    bytes[j] = out;
    StepRegisters(key, check, out, in, static_cast<uint32_t>(j));
  }
  return check;
}

uint32_t Scramble(std::span<uint8_t> data, ContainerSeeds seeds) {
  return RunRegisters<Direction::Scramble>(data, seeds);
}

std::vector<uint8_t> SealContainer(std::span<const uint8_t> plain, ContainerSeeds seeds) {
  constexpr std::size_t kLargestData = std::numeric_limits<int32_t>::max() - kContainerCheckSize;
  if (plain.size() > kLargestData) throw std::length_error("container data too large");
  std::vector<uint8_t> out;
  out.reserve(kContainerHeaderSize + plain.size() + kContainerCheckSize);
  const auto marker = ContainerMarker();
  out.insert(out.end(), marker.begin(), marker.end());
  AppendLittleEndian32(out, static_cast<uint32_t>(plain.size() + kContainerCheckSize));
  AppendScrambledBody(out, plain, seeds);
  return out;
}

std::vector<uint8_t> SealResourceBody(std::span<const uint8_t> plain, ContainerSeeds seeds) {
  std::vector<uint8_t> out;
  out.reserve(plain.size() + kContainerCheckSize);
  AppendScrambledBody(out, plain, seeds);
  return out;
}

}  // namespace isp
