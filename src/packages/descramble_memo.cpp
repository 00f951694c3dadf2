// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/descramble_memo.h"

#include <algorithm>
#include <cstring>

namespace isp {

bool DescrambleMemo::Matches(std::span<const uint8_t> scrambled, ContainerSeeds seeds) const {
  return size_ != 0 && scrambled.size() == size_ && seeds.key == seeds_.key && seeds.check == seeds_.check &&
         std::memcmp(scrambled.data(), kept_, size_) == 0;
}

void DescrambleMemo::Forget() {
  if (kept_ != nullptr) memory_.Release(kept_, 2 * size_);
  kept_ = nullptr;
  size_ = 0;
}

uint32_t DescrambleMemo::Descramble(std::span<const uint8_t> scrambled, std::span<uint8_t> plain,
                                    ContainerSeeds seeds, uint32_t storedCheck) {
  const std::size_t count = std::min(scrambled.size(), plain.size());
  scrambled = scrambled.first(count);
  if (Matches(scrambled, seeds)) {
    std::memcpy(plain.data(), kept_ + size_, count);
    ++recalled_;
    return check_;
  }
  // Plain is descrambled in place, after the scrambled bytes were kept.
  uint8_t* kept = Holds() || count == 0 ? nullptr : memory_.Allocate(2 * count);
  if (kept != nullptr) std::memcpy(kept, scrambled.data(), count);
  if (plain.data() != scrambled.data()) std::memmove(plain.data(), scrambled.data(), count);
  const uint32_t check = isp::Descramble(plain.first(count), seeds);
  // Covers a memo that is already full, an empty input and a refused allocation; the caller still
  // gets its plain bytes.
  if (kept == nullptr) return check;
  // A mismatch leaves the memo empty, so a later container can still take the place.
  if (check != storedCheck) {
    memory_.Release(kept, 2 * count);
    return check;
  }
  std::memcpy(kept + count, plain.data(), count);
  kept_ = kept;
  size_ = count;
  seeds_ = seeds;
  check_ = check;
  return check;
}

}  // namespace isp
