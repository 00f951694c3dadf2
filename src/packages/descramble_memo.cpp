#include "packages/descramble_memo.h"

#include <algorithm>
#include <cstring>

namespace isp {

bool DescrambleMemo::Matches(std::span<const uint8_t> scrambled, ContainerSeeds seeds) const {
  return size_ != 0 && scrambled.size() == size_ && seeds.key == seeds_.key && seeds.check == seeds_.check &&
         std::memcmp(scrambled.data(), scrambled_.get(), size_) == 0;
}

uint32_t DescrambleMemo::Descramble(std::span<const uint8_t> scrambled, std::span<uint8_t> plain,
                                    ContainerSeeds seeds, uint32_t storedCheck) {
  const std::size_t count = std::min(scrambled.size(), plain.size());
  scrambled = scrambled.first(count);
  if (Matches(scrambled, seeds)) {
    std::memcpy(plain.data(), plain_.get(), count);
    ++recalled_;
    return check_;
  }
  if (Holds() || count == 0) return DescrambleInto(scrambled, plain, seeds);

  // Keep the scrambled bytes before plain may overwrite them (they can be the same bytes).
  auto keptScrambled = std::make_unique_for_overwrite<uint8_t[]>(count);
  std::memcpy(keptScrambled.get(), scrambled.data(), count);
  const uint32_t check = DescrambleInto(std::span<const uint8_t>(keptScrambled.get(), count), plain, seeds);
  if (check != storedCheck) return check;
  plain_ = std::make_unique_for_overwrite<uint8_t[]>(count);
  std::memcpy(plain_.get(), plain.data(), count);
  scrambled_ = std::move(keptScrambled);
  size_ = count;
  seeds_ = seeds;
  check_ = check;
  return check;
}

}  // namespace isp
